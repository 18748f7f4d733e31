#ifndef VELKOR_CLI_JSON_POSITIONS_H
#define VELKOR_CLI_JSON_POSITIONS_H

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <string>

// A line and column, both from 1; columns count bytes.
struct TextPosition {
    size_t line = 1;
    size_t column = 1;
};

// A JSON document with where each of its values and member names starts, so that a reader can
// point at the member it refuses. Keys are JSON pointers ("/files/0/size").
struct PositionedJson {
    nlohmann::json value;
    std::map<std::string, TextPosition> valueAt;
    std::map<std::string, TextPosition> nameAt; // of members only
};

// Why a text did not parse, and where.
struct JsonSyntaxError {
    TextPosition at;
    std::string message;
};

// Parses the whole text; a member name given twice in one object is an error too. Throws
// JsonSyntaxError.
PositionedJson parsePositionedJson(const std::string &text);

#endif
