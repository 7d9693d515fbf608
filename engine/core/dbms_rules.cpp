// Version numbers, the DBMS type word and the desktop-driver test.
#include "engine/core/dbms_rules.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "records/driver_records.h"
#include "engine/text/text_padded.h"
#include "host/host_services.h"
#include "host/module_globals.h"

namespace {

// Turns the driver's text answers and two host settings into the numbers and bits of the
// capability record. Versions are parsed from a fixed "NN.NN" shape into hundredths. The DBMS type
// word comes from a case-ignoring compare of the name against k_name_rows, the first match
// winning, with the DB2 read-only bit added to rows marked for it. Host settings are read through
// the host's getenv service into cleared buffers. The desktop-driver test lowercases the driver
// file name and compares it against two file names with text_compare_padded.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int digit(char c) { return c - '0'; }

// One row of the name table; the name is compared case-ignored over exactly length characters.
struct name_row {
    const char* text;
    int32_t length;  // one more than the text: the name must end there
    uint32_t type;
    bool db2_row;    // takes the DB2 read-only value
};

// First match wins, so longer names stand before their prefixes.
constexpr name_row k_name_rows[] = {
    {"Microsoft SQL Server", 20, DBMS_SQLSERVER, false},
    {"SQL Server Azure Data Warehouse", 31, DBMS_AZURE | DBMS_SQLSERVER, false},
    {"DB2", 4, DBMS_DB2 | DBMS_DB2_PLAIN, true},
    {"DB2/", 4, DBMS_DB2 | DBMS_DB2_UDB, true},
    {"UDB DB2", 7, DBMS_DB2 | DBMS_DB2_UDB, true},
    {"AS", 2, DBMS_AS | DBMS_DB2, true},
    {"SQLDS", 5, DBMS_DB2 | DBMS_SQLDS, false},
    {"Sybase", 6, DBMS_SYBASE, false},
    {"SQL Server", 10, DBMS_SYBASE, false},
    {"Oracle", 6, DBMS_ORACLE, false},
    {"ACCESS", 6, DBMS_ACCESS, false},
    {"EXCEL", 5, DBMS_EXCEL, false},
    {"TEXT", 4, DBMS_TEXT, false},
    {"Ingres", 6, DBMS_INGRES, false},
    {"TERADATA", 8, DBMS_TERADATA, false},
    {"MySQL", 5, DBMS_MYSQL, false},
    {"Netezza", 7, DBMS_NETEZZA, false},
    {"HP Neoview Database", 19, DBMS_NEOVIEW, false},
    {"PostgreSQL", 10, DBMS_POSTGRESQL, false},
    {"SQL Anywhere", 12, DBMS_SQLANYWHERE, false},
    {"Dremio", 6, DBMS_DREMIO, false},
};
// Index of the Microsoft SQL Server row; only a match on that row asks for the engine edition, so
// reordering k_name_rows must keep that row first.
constexpr int32_t EDITION_QUERY_ROW = 0;

// The setting's value as the host has it, at most cap bytes; -1 when not set.
int32_t setting(const char* name, char* buffer, int32_t cap) {
    int32_t length = 0;
    // The buffer is cleared so a short value is followed by zeros, which db2_readonly_value relies
    // on.
    std::memset(buffer, 0, static_cast<size_t>(cap));
    const int32_t rc = host_call<svc::getenv>(module_host(), name, static_cast<int32_t>(std::strlen(name)), buffer,
                                             cap, &length);
    return rc == 0 ? length : -1;
}

bool text_ends_as(const char* text, int32_t length, const char* word) {
    const auto wlen = static_cast<int64_t>(std::strlen(word));
    return text_compare_padded(text, length, word, wlen) == 0;
}

}  // namespace

double dbms_version_number(const char* text, int32_t length) {
    if (!text || length < 3 || !is_digit(text[0]) || !is_digit(text[1]) || text[2] != '.') return -1.0;
    // In hundredths, so 9.70 compares equal to 9.7 and 15.00 is exactly 15.
    int hundredths = digit(text[0]) * 1000 + digit(text[1]) * 100;
    if (length > 3 && is_digit(text[3])) {
        hundredths += digit(text[3]) * 10;
        if (length > 4 && is_digit(text[4])) hundredths += digit(text[4]);
    }
    return hundredths / 100.0;
}

int16_t driver_odbc_major(const char* text, int32_t length) {
    // Only the second character is read, so "03.80" gives 3.
    if (!text || length < 3 || text[2] != '.' || !is_digit(text[1])) return 3;
    return static_cast<int16_t>(digit(text[1]));
}

uint32_t db2_readonly_value() {
    char value[8];
    const int32_t length = setting("ODBC_DB2_READONLY", value, sizeof value);
    // Three bytes are compared, so a two-character value like "OF" fails on the cleared third byte
    // and keeps the bit.
    if (length >= 2) {
        char upper[3];
        for (int i = 0; i < 3; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[i])));
        if (std::memcmp(upper, "OFF", 3) == 0) return 0;
    }
    return DBMS_DB2_READONLY;
}

uint32_t dbms_type_of_name(const char* name, uint32_t db2_readonly, bool* edition_query) {
    *edition_query = false;
    const host_vector* hv = module_host();
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(k_name_rows)); ++i) {
        const name_row& row = k_name_rows[i];
        // A length as long as the row's text makes this a prefix match; a length one longer also
        // compares the name's terminator.
        if (host_call<svc::strnicmp>(hv, name, row.text, row.length) != 0) continue;
        *edition_query = i == EDITION_QUERY_ROW;
        // Only rows marked db2_row take the caller's read-only bit, so SQLDS never gets it.
        return row.type | (row.db2_row ? db2_readonly : 0);
    }
    return 0;
}

uint32_t driver_file_bits(const char* driver_name) {
    const host_vector* hv = module_host();
    if (host_call<svc::strnicmp>(hv, driver_name, "SQLSRV32.DLL", 12) == 0) return DBMS_DRIVER_SQLSRV32;
    if (host_call<svc::strnicmp>(hv, driver_name, "SQORA32.DLL", 11) == 0) return DBMS_DRIVER_SQORA32;
    return 0;
}

uint32_t narrow_only_value() {
    char value[8];
    const int32_t length = setting("EASYSOFT_UNICODE", value, sizeof value);
    // Only a value exactly three characters long passing text_is_word against "YES" sets the bit.
    return length == 3 && text_is_word(value, 3, "YES", 3) ? DBMS_NARROW_ONLY : 0;
}

bool is_desktop_driver(const char* name, int32_t length) {
    char lower[128];
    if (length < 0) length = 0;
    // Names longer than the 128-byte buffer are clamped here and rejected just below.
    const int32_t n = length < static_cast<int32_t>(sizeof lower) ? length : static_cast<int32_t>(sizeof lower);
    for (int32_t i = 0; i < n; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    if (n < length) return false;  // longer than any of the two names with blanks behind them
    return text_ends_as(lower, n, "odbcjt32.dll") || text_ends_as(lower, n, "aceodbc.dll");
}
