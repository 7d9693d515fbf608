// The environment settings that act as switches (ZOR_ODBC_ENABLE_INTERRUPT,
// ZOR_DB2_TS_REDUCE_SCALE, ZOR_ODBC_PRESERVE_USER, ODBC_DB2_READONLY,
// EASYSOFT_UNICODE, ...), read through the host into an 8-byte buffer and
// compared upper-cased. One reader for all of them: it compares only bytes
// that the look-up really copied, so a short value never matches by what
// happens to lie in the buffer behind it.
#pragma once
#include <cstdint>

inline constexpr int SETTING_BUFFER = 8;

struct setting_value {
    bool set = false;   // the look-up answered 0
    int32_t length = 0;  // the value's full length as the host reports it
    int32_t read = 0;    // bytes copied into text (at most SETTING_BUFFER)
    char text[SETTING_BUFFER] = {};  // upper-cased, not terminated
};

// Looks the setting up and upper-cases what was read (through the host's
// case service when it has a locale record, else its case table).
setting_value setting_read(const char* name);

// The value begins with word (upper case, at most 8 bytes): the setting is
// set and at least that many bytes were read.
bool setting_begins_with(const char* name, const char* word);

// The value is word exactly (same length).
bool setting_equals(const char* name, const char* word);
