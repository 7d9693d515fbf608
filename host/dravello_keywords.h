// DRAVELLO's SQL keyword pieces, each a text in the DBMS encoding and its
// length. The vector's cell SLOT_ENG_KEYWORDS points at the record.
#pragma once
#include <cstdint>

struct eng_keyword {
    char text[16];
    int32_t length;
};

struct dravello_keywords {
    eng_keyword blank;  // one blank
    eng_keyword for_kw; // "FOR"
};

inline const dravello_keywords* eng_keywords(const void* cell) {
    return static_cast<const dravello_keywords*>(cell);
}
