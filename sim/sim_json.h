// Just enough JSON for the tool's output: objects and arrays written in
// order. Strings are escaped; the keys are our own.
#ifndef VELKOR_SIM_JSON_H
#define VELKOR_SIM_JSON_H

#include <cstdint>
#include <string>

namespace vksim {

class JsonWriter {
public:
    JsonWriter &begin_object(const char *key = nullptr);
    JsonWriter &end_object();
    JsonWriter &begin_array(const char *key);
    JsonWriter &end_array();
    JsonWriter &string(const char *key, const std::string &value);
    JsonWriter &number(const char *key, uint64_t value);
    JsonWriter &boolean(const char *key, bool value);
    JsonWriter &null(const char *key);
    // "0x" and `digits` hex digits, as a string.
    JsonWriter &hex(const char *key, uint32_t value, int digits);

    const std::string &text() const { return text_; }

private:
    void key(const char *name);
    std::string text_;
    bool first_ = true;
};

} // namespace vksim

#endif
