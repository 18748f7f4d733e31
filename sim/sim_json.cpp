#include "sim_json.h"

#include <cstdio>

namespace vksim {

namespace {

std::string quoted(const std::string &value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

void JsonWriter::key(const char *name) {
    if (!first_)
        text_ += ',';
    first_ = false;
    if (name != nullptr)
        text_ += quoted(name) + ':';
}

JsonWriter &JsonWriter::begin_object(const char *name) {
    key(name);
    text_ += '{';
    first_ = true;
    return *this;
}

JsonWriter &JsonWriter::end_object() {
    text_ += '}';
    first_ = false;
    return *this;
}

JsonWriter &JsonWriter::begin_array(const char *name) {
    key(name);
    text_ += '[';
    first_ = true;
    return *this;
}

JsonWriter &JsonWriter::end_array() {
    text_ += ']';
    first_ = false;
    return *this;
}

JsonWriter &JsonWriter::string(const char *name, const std::string &value) {
    key(name);
    text_ += quoted(value);
    return *this;
}

JsonWriter &JsonWriter::number(const char *name, uint64_t value) {
    key(name);
    text_ += std::to_string(value);
    return *this;
}

JsonWriter &JsonWriter::boolean(const char *name, bool value) {
    key(name);
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter &JsonWriter::null(const char *name) {
    key(name);
    text_ += "null";
    return *this;
}

JsonWriter &JsonWriter::hex(const char *name, uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return string(name, text);
}

} // namespace vksim
