/*
 * Parses JSON text through a SAX recorder that builds the value while noting, for each value, its
 * byte offset, its parent and, for object members, where the member name starts. The nodes are
 * stored flat in document order, with the root as node 0. A tracking iterator tells the recorder
 * the last byte the parser read, and each token's start is found by scanning back from there. JSON
 * pointers are resolved by walking parent links over that list. Offsets are turned into 1-based
 * line and column numbers through the precomputed line starts. Oversized text, deep nesting,
 * duplicate member names and parse errors all come out as JsonSyntaxError.
 */
#include "json_positions.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

using json = nlohmann::json;

// An input iterator for the parser that remembers the last byte it handed out: when an event comes,
// the token it stands for ends there.
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    TrackingIterator(const char *at, const char **lastRead) : at_(at), lastRead_(lastRead) {}
    // Dereferencing records the position, because the parser reads every byte through operator*.
    // The recorder sees the update through the shared pointer variable.
    reference operator*() const {
        *lastRead_ = at_;
        return *at_;
    }
    TrackingIterator &operator++() {
        ++at_;
        return *this;
    }
    // Only the position is compared. Both ends share one lastRead pointer.
    bool operator==(const TrackingIterator &other) const { return at_ == other.at_; }
    bool operator!=(const TrackingIterator &other) const { return at_ != other.at_; }

private:
    const char *at_;
    const char **lastRead_;
};

// The offset just after each '\n', with 0 for the first line. For example, "a\nbc\n" gives {0, 2,
// 5}.
std::vector<size_t> lineStartsOf(const std::string &text) {
    std::vector<size_t> starts{0};
    const char *const end = text.data() + text.size();
    for (const char *at = text.data();
         (at = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr;) {
        ++at;
        starts.push_back(static_cast<size_t>(at - text.data()));
    }
    return starts;
}

// Builds the document and notes where each value and member name starts.
class PositionRecorder : public nlohmann::json_sax<json> {
public:
    PositionRecorder(const std::string &text, const char *const &lastRead)
        : text_(text), lastRead_(lastRead) {}

    // result.value holds the document built so far. result.nodes holds one node per value, in the
    // order the values start.
    PositionedJson result;
    bool failed = false;
    struct {
        size_t offset = 0;
        std::string message;
    } error;

    // Literals are placed by their fixed length: 4 bytes for "null" and "true", 5 for "false".
    bool null() override { return scalar(json(nullptr), 4); }
    bool boolean(bool value) override { return scalar(json(value), value ? 4 : 5); }
    bool number_integer(number_integer_t value) override { return number(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return number(json(value)); }
    bool number_float(number_float_t value, const string_t &) override { return number(json(value)); }
    bool string(string_t &value) override { return place(json(value), stringStart()); }
    // A binary value ends the parse with an error at the last byte read.
    bool binary(binary_t &) override { return fail(lastOffset(), "binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }

    // Duplicates are found in the object under construction. The error points at the second name's
    // opening quote.
    bool key(string_t &name) override {
        Frame &frame = stack_.back();
        if (frame.value->contains(name)) {
            return fail(stringStart(), "member \"" + name + "\" given twice");
        }
        // The name and its offset wait in the frame until put() places the member's value.
        frame.nameOffset = stringStart();
        frame.key = name;
        return true;
    }

    // For example, a position of 7 points at byte 6. A position of 0 stays at 0.
    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &ex) override {
        // The parser counts the bytes it has read; the offending one is the last of them.
        return fail(position > 0 ? position - 1 : 0, messageOf(ex.what()));
    }

private:
    // value points into the document being built. node is the container's own index in
    // result.nodes, which becomes its children's parent.
    struct Frame {
        json *value;
        size_t node;
        std::string key;
        size_t nameOffset = 0;
    };

    // The parser's text after its "parse error at line L, column C: " prefix.
    static std::string messageOf(const char *what) {
        // When there is no "column " or no ": " after it, the parser's whole text is kept.
        const char *column = std::strstr(what, "column ");
        const char *rest = column != nullptr ? std::strstr(column, ": ") : nullptr;
        return rest != nullptr ? rest + 2 : what;
    }

    size_t lastOffset() const {
        // Before any byte has been read, the offset is 0.
        return lastRead_ != nullptr ? static_cast<size_t>(lastRead_ - text_.data()) : 0;
    }

    // A string token ends with the quote just read; it starts at the quote before it that no
    // backslash escapes.
    size_t stringStart() const {
        size_t at = lastOffset();
        while (at > 0) {
            --at;
            if (text_[at] != '"') {
                continue;
            }
            size_t backslashes = 0;
            // An odd run of backslashes means the quote is escaped. For example, in "a\"b" only
            // the first quote counts as the start.
            while (at > backslashes && text_[at - 1 - backslashes] == '\\') {
                ++backslashes;
            }
            if (backslashes % 2 == 0) {
                return at;
            }
        }
        return 0;
    }

    // The parser has read one byte past a number unless the text ended with it.
    size_t numberStart() const {
        size_t at = lastOffset();
        const auto partOfNumber = [](char c) {
            // The '\0' test is needed because strchr also matches the string's terminator.
            return std::strchr("0123456789+-.eE", c) != nullptr && c != '\0';
        };
        // For example, in "[12]" the parser read ']' at offset 3. The scan steps back to 2, then
        // on to 1, where "12" starts.
        if (!partOfNumber(text_[at]) && at > 0) {
            --at;
        }
        while (at > 0 && partOfNumber(text_[at - 1])) {
            --at;
        }
        return at;
    }

    bool fail(size_t offset, const std::string &message) {
        failed = true;
        // The offset is clamped to the text's size, so positionOf always gets an offset within the
        // text.
        error = {std::min(offset, text_.size()), message};
        return false;
    }

    // lastOffset is the token's last byte. For example, "true" ending at 13 starts at 13 + 1 - 4 =
    // 10.
    bool scalar(json value, size_t length) { return place(std::move(value), lastOffset() + 1 - length); }
    bool number(json value) { return place(std::move(value), numberStart()); }

    // Puts a value where the parser is: the document itself, the next element of an array or the
    // member whose name came last, and notes where it starts. Returns where it now lives.
    json *put(json value, size_t start) {
        JsonNode node;
        node.valueOffset = start;
        json *placed = nullptr;
        if (stack_.empty()) {
            // The first value becomes the document. Its node is index 0, which nodeAt and nameAt
            // rely on.
            result.value = std::move(value);
            placed = &result.value;
        } else if (Frame &frame = stack_.back(); frame.value->is_array()) {
            node.parent = frame.node;
            frame.value->push_back(std::move(value));
            // The pointer stays valid while it sits on the stack. The parent array gets no further
            // element until this child's frame is popped.
            placed = &frame.value->back();
        } else {
            node.parent = frame.node;
            node.nameOffset = frame.nameOffset;
            // A member's nameOffset is never 0, because at least the opening brace comes before
            // it. nodeAt uses this to tell members from array elements.
            placed = &((*frame.value)[frame.key] = std::move(value));
        }
        result.nodes.push_back(node);
        return placed;
    }

    bool place(json value, size_t start) {
        put(std::move(value), start);
        return true;
    }

    bool open(json container) {
        // Refused as it comes: the parser stops there, before deeper levels cost anything.
        if (stack_.size() >= kMaxJsonDepth) {
            // Checking before put() means the over-deep container is never added to the document.
            return fail(lastOffset(), "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        }
        json *placed = put(std::move(container), lastOffset());
        // The frame records the container's own node index, which is the one just pushed.
        stack_.push_back({placed, result.nodes.size() - 1, std::string()});
        return true;
    }

    bool close() {
        // The parser sends end events only for containers it opened, so the stack is not empty
        // here.
        stack_.pop_back();
        return true;
    }

    const std::string &text_;
    const char *const &lastRead_;
    std::vector<Frame> stack_;
};

// "/a~1b/0" as its tokens "a/b", "0".
std::vector<std::string> pointerTokens(const std::string &pointer) {
    std::vector<std::string> tokens;
    for (size_t at = 0; at < pointer.size();) {
        // Each token runs from just after a '/' up to the next one. An empty pointer has no tokens
        // and therefore means the document itself.
        const size_t end = std::min(pointer.find('/', at + 1), pointer.size());
        std::string token;
        for (size_t i = at + 1; i < end; ++i) {
            const bool escape = pointer[i] == '~' && i + 1 < end;
            // "~1" becomes '/'. A '~' followed by any other byte becomes '~' and drops that byte.
            // A '~' at a token's end stays as it is.
            token += escape ? (pointer[++i] == '1' ? '/' : '~') : pointer[i];
        }
        tokens.push_back(std::move(token));
        at = end;
    }
    return tokens;
}

} // namespace

std::string PositionedJson::nameAtOffset(size_t offset) const {
    // The name's string token, closed by the first quote no backslash escapes.
    size_t end = offset + 1;
    while (end < text.size() && text[end] != '"') {
        // A backslash skips the byte after it, so an escaped quote does not end the name.
        end += text[end] == '\\' ? 2u : 1u;
    }
    // The name's token is parsed again as JSON, which turns its escapes back into bytes before the
    // comparison.
    return nlohmann::json::parse(text.substr(offset, end + 1 - offset)).get<std::string>();
}

size_t PositionedJson::nodeAt(const std::string &pointer) const {
    if (nodes.empty()) {
        throw std::out_of_range("an empty document");
    }
    size_t node = 0;
    for (const std::string &token : pointerTokens(pointer)) {
        // A node's children come after it, in document order; an element's key is its count.
        size_t index = 0;
        // Every later node is scanned, and only direct children count. index counts the children
        // seen so far, which gives array elements their positions.
        size_t child = node + 1;
        for (; child < nodes.size(); ++child) {
            if (nodes[child].parent != node) {
                continue;
            }
            const bool named = nodes[child].nameOffset != 0;
            // Members are matched by their unescaped name. Elements are matched by their position
            // written in decimal, so "01" never matches.
            if (named ? nameAtOffset(nodes[child].nameOffset) == token : std::to_string(index) == token) {
                break;
            }
            ++index;
        }
        if (child >= nodes.size()) {
            throw std::out_of_range("no value at " + pointer);
        }
        node = child;
    }
    return node;
}

TextPosition PositionedJson::positionOf(size_t offset) const {
    const auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    const auto line = static_cast<size_t>(next - lineStarts.begin());
    return {line, offset - lineStarts[line - 1] + 1};
}

TextPosition PositionedJson::valueAt(const std::string &pointer) const {
    return positionOf(nodes[nodeAt(pointer)].valueOffset);
}

TextPosition PositionedJson::nameAt(const std::string &pointer) const {
    const size_t node = nodeAt(pointer);
    // Only the root node has no member name.
    if (node == 0) {
        throw std::out_of_range("the document is no member");
    }
    return positionOf(nodes[node].nameOffset);
}

PositionedJson parsePositionedJson(std::string source) {
    PositionedJson document;
    document.text = std::move(source);
    const std::string &text = document.text;
    document.lineStarts = lineStartsOf(text);
    // The line starts are computed first, so the size error can carry a position. The shift gives
    // the limit in MiB.
    if (text.size() > kMaxJsonBytes) {
        throw JsonSyntaxError{document.positionOf(kMaxJsonBytes),
                              "larger than " + std::to_string(kMaxJsonBytes >> 20) + " MiB"};
    }
    const char *lastRead = nullptr;
    // The recorder holds a reference to lastRead, so every update made by the iterators reaches
    // it.
    PositionRecorder recorder(text, lastRead);
    const char *begin = text.data();
    nlohmann::json::sax_parse(TrackingIterator(begin, &lastRead),
                              TrackingIterator(begin + text.size(), &lastRead), &recorder);
    // The outcome is read from the recorder rather than from sax_parse's return value, because the
    // recorder holds the offset and the message.
    if (recorder.failed) {
        throw JsonSyntaxError{document.positionOf(recorder.error.offset), recorder.error.message};
    }
    document.value = std::move(recorder.result.value);
    document.nodes = std::move(recorder.result.nodes);
    return document;
}
