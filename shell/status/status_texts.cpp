#include "shell/status_texts.h"

#include "base/hex_digit.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace {

const char kNoText[] = "Unkown";

// The real file is tens of kilobytes; anything far larger is not a status-text
// file, and parsing it whole would only exhaust memory.
constexpr size_t kMaxFileBytes = 4u << 20;

// Reads the whole file, refusing unreadable files and files over the limit.
bool readWholeFile(const char *path, std::string &contents) {
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) {
        return false;
    }
    char chunk[64 * 1024];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        if (contents.size() + got > kMaxFileBytes) {
            return false;
        }
        contents.append(chunk, got);
    }
    return std::ferror(file.get()) == 0;
}

// A value that does not fit counts as 0 like any other unreadable text, so one
// bad attribute cannot turn into some other family's code.
uint64_t parseDecimal32(const char *digits) {
    uint64_t value = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX) {
            return 0;
        }
    }
    return value;
}

uint64_t parseHex64(const char *digits) {
    uint64_t value = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        const int digit = base::hexDigitValue(*p);
        if (digit < 0 || value > (UINT64_MAX >> 4)) {
            return 0;
        }
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return value;
}

// "id" and "value": decimal digits (or nothing), or "0x"/"0X" followed by at
// least one hex digit; anything else is 0. A missing attribute is 0 too.
uint64_t parseCodeNumber(const char *text) {
    if (text == nullptr) {
        return 0;
    }
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parseHex64(text + 2); // "0x" alone has no digits and gives 0
    }
    return parseDecimal32(text);
}

uint64_t ownCode(const tinyxml2::XMLElement &element) {
    return parseCodeNumber(element.Attribute("id")) | parseCodeNumber(element.Attribute("value"));
}

std::string textIn(const tinyxml2::XMLElement &element, const char *language) {
    const tinyxml2::XMLElement *child = element.FirstChildElement(language);
    const char *text = child != nullptr ? child->GetText() : nullptr;
    return text != nullptr ? text : "";
}

} // namespace

StatusTexts &StatusTexts::instance() {
    static StatusTexts texts;
    return texts;
}

// Depth first in document order from the first element; every element passes
// its code (own "id" | "value" | inherited) down to its children, and each
// "error_code" element becomes a record. An explicit stack keeps deep files
// from exhausting the call stack.
std::vector<StatusTexts::Record> StatusTexts::recordsOf(const tinyxml2::XMLDocument &document,
                                                        const char *language) {
    struct Pending {
        const tinyxml2::XMLElement *element;
        uint64_t inheritedCode;
    };
    std::vector<Record> records;
    std::vector<Pending> pending;
    if (const tinyxml2::XMLElement *root = document.FirstChildElement()) {
        pending.push_back({root, 0});
    }
    while (!pending.empty()) {
        const Pending visit = pending.back();
        pending.pop_back();
        const uint64_t code = ownCode(*visit.element) | visit.inheritedCode;
        if (std::strcmp(visit.element->Name(), "error_code") == 0) {
            const char *name = visit.element->Attribute("valueMaco");
            records.push_back({code, name != nullptr ? name : "", textIn(*visit.element, language)});
        }
        // Last to first, so that the first child is the next one visited.
        for (const tinyxml2::XMLElement *child = visit.element->LastChildElement(); child != nullptr;
             child = child->PreviousSiblingElement()) {
            pending.push_back({child, code});
        }
    }
    return records;
}

int StatusTexts::loadStatusTexts(const char *path, const char *language) {
    std::vector<Record> loaded;
    int result = -1;
    if (path != nullptr && path[0] != '\0' && language != nullptr && language[0] != '\0') {
        try {
            std::string contents;
            tinyxml2::XMLDocument document;
            if (readWholeFile(path, contents) &&
                document.Parse(contents.data(), contents.size()) == tinyxml2::XML_SUCCESS) {
                loaded = recordsOf(document, language);
                result = 0;
            }
        } catch (const std::bad_alloc &) {
            // A file too big for memory reads as no file: the table stays empty.
        }
    }
    std::unique_lock<std::shared_mutex> lock(mutex_);
    records_ = std::move(loaded);
    return result;
}

template <typename Matches> std::string StatusTexts::firstText(Matches matches) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    for (const Record &record : records_) {
        if (matches(record)) {
            return record.text.empty() ? kNoText : record.text;
        }
    }
    return kNoText;
}

std::string StatusTexts::errorTextByName(const char *name) const {
    // An empty name identifies nothing, not the records that lack a name.
    if (name == nullptr || name[0] == '\0') {
        return kNoText;
    }
    return firstText([name](const Record &record) { return record.name == name; });
}

std::string StatusTexts::errorTextByCode(uint64_t code) const {
    return firstText([code](const Record &record) { return record.code == code; });
}
