#ifndef VELKOR_STATUS_CATALOGUE_H
#define VELKOR_STATUS_CATALOGUE_H

#include <cstddef>
#include <cstdint>

// One row of the status catalogue: a 32-bit status code and its symbolic name.
struct StatusCodeName {
    uint32_t code;
    const char *name;
};

// The catalogue in its fixed order; iterable with range-for.
struct StatusCatalogueRows {
    const StatusCodeName *first;
    size_t count;
    const StatusCodeName *begin() const { return first; }
    const StatusCodeName *end() const { return first + count; }
};

StatusCatalogueRows statusCatalogue();

// Name of the first row with this code; NULL when no row has it.
// Code 0 occurs in every family, so it names the first one, UI_ERROR_OK.
const char *nameOfCode(uint32_t code);

// Code of the first row with this name; -1 for a null, empty or unknown name.
int64_t codeOfName(const char *name);

#endif
