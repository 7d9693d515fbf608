// The text of one host value in a row of an Azure Synapse load: numbers,
// dates and times as ASCII, binary bytes as they are, character values
// made ready for the line (blank values, BIT, the column size, UTF-8).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dravello.h"
#include "host/host_objects.h"
#include "host/host_strings.h"
#include "host/status_codes.h"

struct column_record;

// A character value that the session's transcoder cannot make UTF-8.
inline constexpr status_t AZ_UTF8_FAILED = status_of(0x80121099u);
// The UTF-8 text of one character value is at most this long.
inline constexpr int64_t AZ_CONV_CAPACITY = 4194306;

enum class azsyn_form { scalar, binary, character };

// The type that decides a column's form: the declared one before an override.
int16_t azsyn_type(const column_record& r);
azsyn_form azsyn_form_of(int16_t type);

// A number, date or time as ASCII into out (cleared first); empty when the
// value is missing or cannot be converted. A TIME has `time_digits`
// fraction digits. 0, or EXT_VALUE_RANGE for an integer outside the 64-bit
// range.
int32_t azsyn_scalar_text(const table_column& t, const column_record& r, int16_t type, const char* host_row,
                          std::string& out, int32_t time_digits = 6);

// The bytes of a value in the host row: a variable-length value through its
// pointer and length, any other with its host length.
std::string_view azsyn_value_bytes(const table_column& t, const column_record& r, const char* host_row);

// What a row's character values need from the session and the data set.
struct azsyn_char_session {
    host_string_service* chars = nullptr;  // multi-byte sessions only
    host_transcoder* to_utf8 = nullptr;    // null in a UTF-8 session
    const optentry* blank_mode = nullptr;  // DRAVELLO's data-set entry 6
    std::string_view blank_text;           // entry 7
};

struct azsyn_char_text {
    std::string_view text;
    bool empty = false;  // an empty field
};

// Steps a character value goes through before it is written: length,
// empty value, BIT, the column size and UTF-8 into conv. 0, or
// AZ_UTF8_FAILED with *tc_status the transcoder's status.
status_t azsyn_char_value(const azsyn_char_session& s, const table_column& t, const column_record& r,
                          const char* host_row, std::string& conv, azsyn_char_text* out, int32_t* tc_status);
