#include "json_positions.h"

#include <cstring>
#include <iterator>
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
    reference operator*() const {
        *lastRead_ = at_;
        return *at_;
    }
    TrackingIterator &operator++() {
        ++at_;
        return *this;
    }
    bool operator==(const TrackingIterator &other) const { return at_ == other.at_; }
    bool operator!=(const TrackingIterator &other) const { return at_ != other.at_; }

private:
    const char *at_;
    const char **lastRead_;
};

// Builds the document and notes where each value and member name starts.
class PositionRecorder : public nlohmann::json_sax<json> {
public:
    PositionRecorder(const std::string &text, const char *const &lastRead)
        : text_(text), lastRead_(lastRead) {}

    PositionedJson result;
    bool failed = false;
    JsonSyntaxError error;

    bool null() override { return scalar(json(nullptr), 4); }
    bool boolean(bool value) override { return scalar(json(value), value ? 4 : 5); }
    bool number_integer(number_integer_t value) override { return number(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return number(json(value)); }
    bool number_float(number_float_t value, const string_t &) override { return number(json(value)); }
    bool string(string_t &value) override { return place(json(value), stringStart()); }
    bool binary(binary_t &) override { return fail(lastOffset(), "binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }

    bool key(string_t &name) override {
        Frame &frame = stack_.back();
        const std::string pointer = frame.pointer + "/" + escaped(name);
        if (frame.value->contains(name)) {
            return fail(stringStart(), "member \"" + name + "\" given twice");
        }
        result.nameAt[pointer] = positionOf(stringStart());
        frame.key = name;
        return true;
    }

    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &ex) override {
        // The parser counts the bytes it has read; the offending one is the last of them.
        return fail(position > 0 ? position - 1 : 0, messageOf(ex.what()));
    }

private:
    struct Frame {
        json *value;
        std::string pointer;
        std::string key;
    };

    static std::string escaped(const std::string &name) {
        std::string out;
        for (const char c : name) {
            out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
        }
        return out;
    }

    // The parser's text after its "parse error at line L, column C: " prefix.
    static std::string messageOf(const char *what) {
        const char *column = std::strstr(what, "column ");
        const char *rest = column != nullptr ? std::strstr(column, ": ") : nullptr;
        return rest != nullptr ? rest + 2 : what;
    }

    size_t lastOffset() const {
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
            return std::strchr("0123456789+-.eE", c) != nullptr && c != '\0';
        };
        if (!partOfNumber(text_[at]) && at > 0) {
            --at;
        }
        while (at > 0 && partOfNumber(text_[at - 1])) {
            --at;
        }
        return at;
    }

    TextPosition positionOf(size_t offset) const {
        TextPosition position;
        for (size_t i = 0; i < offset && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++position.line;
                position.column = 1;
            } else {
                ++position.column;
            }
        }
        return position;
    }

    bool fail(size_t offset, const std::string &message) {
        failed = true;
        error = {positionOf(offset), message};
        return false;
    }

    bool scalar(json value, size_t length) { return place(std::move(value), lastOffset() + 1 - length); }
    bool number(json value) { return place(std::move(value), numberStart()); }

    // Puts a value where the parser is: the document itself, the next element of an array or the
    // member whose name came last. Returns where it now lives.
    json *put(json value, size_t start, std::string &pointer) {
        json *placed = nullptr;
        if (stack_.empty()) {
            result.value = std::move(value);
            placed = &result.value;
            pointer.clear();
        } else if (Frame &frame = stack_.back(); frame.value->is_array()) {
            pointer = frame.pointer + "/" + std::to_string(frame.value->size());
            frame.value->push_back(std::move(value));
            placed = &frame.value->back();
        } else {
            pointer = frame.pointer + "/" + escaped(frame.key);
            placed = &((*frame.value)[frame.key] = std::move(value));
        }
        result.valueAt[pointer] = positionOf(start);
        return placed;
    }

    bool place(json value, size_t start) {
        std::string pointer;
        put(std::move(value), start, pointer);
        return true;
    }

    bool open(json container) {
        std::string pointer;
        json *placed = put(std::move(container), lastOffset(), pointer);
        stack_.push_back({placed, pointer, std::string()});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    const std::string &text_;
    const char *const &lastRead_;
    std::vector<Frame> stack_;
};

} // namespace

PositionedJson parsePositionedJson(const std::string &text) {
    const char *lastRead = nullptr;
    PositionRecorder recorder(text, lastRead);
    const char *begin = text.data();
    nlohmann::json::sax_parse(TrackingIterator(begin, &lastRead),
                              TrackingIterator(begin + text.size(), &lastRead), &recorder);
    if (recorder.failed) {
        throw recorder.error;
    }
    return std::move(recorder.result);
}
