#ifndef VELKOR_CLI_JSON_POSITIONS_H
#define VELKOR_CLI_JSON_POSITIONS_H

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

// A line and column, both from 1; columns count bytes.
struct TextPosition {
    size_t line = 1;
    size_t column = 1;
};

// One value of a document: where it starts and, for a member, where its name starts (offsets).
// Small and flat: a manifest may hold a million values.
struct JsonNode {
    size_t parent = 0; // the enclosing array or object; the document is node 0
    size_t valueOffset = 0;
    size_t nameOffset = 0; // of the member name's opening quote; 0 for array elements
};

// A JSON document with where each of its values and member names starts, so that a reader can
// point at the member it refuses. Positions are kept as offsets in document order and found by
// JSON pointer ("/files/0/size") only when asked for, which is rare: when something is refused.
struct PositionedJson {
    nlohmann::json value;
    std::string text;
    std::vector<JsonNode> nodes;
    std::vector<size_t> lineStarts;

    // std::out_of_range for a pointer that names no value (or, for nameAt, no member).
    TextPosition valueAt(const std::string &pointer) const;
    TextPosition nameAt(const std::string &pointer) const;
    TextPosition positionOf(size_t offset) const;

private:
    size_t nodeAt(const std::string &pointer) const;
    std::string nameAtOffset(size_t offset) const;
};

// Why a text did not parse, and where.
struct JsonSyntaxError {
    TextPosition at;
    std::string message;
};

// What a manifest may hold: far more than any lock takes, small enough to be read at once.
constexpr size_t kMaxJsonBytes = size_t(16) << 20;
constexpr size_t kMaxJsonDepth = 64;

// Parses the whole text in one pass; a member name given twice in one object is an error too, and
// so are text beyond kMaxJsonBytes and arrays and objects nested more than kMaxJsonDepth deep.
// Throws JsonSyntaxError.
PositionedJson parsePositionedJson(std::string text);

#endif
