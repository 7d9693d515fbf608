/*
 * Answers what the connection's ODBC driver is known to do, from tables keyed by pieces of its
 * file name. Each piece is matched without regard to case, either at the start of the name or
 * anywhere in it. driver_has scans every driver row, so a file name that matches several rows
 * carries the union of their facts. Small side tables give a type's unlisted fraction digits, the
 * zone-free timestamp name and the words of a missing-table message, and a fixed rule gives the
 * parameter limit. A compile-time check keeps every listed fact on a single bit of its own.
 */
#include "engine/core/driver_facts.h"

#include <strings.h>

#include "engine/core/driver_file.h"

namespace {

// starts matches the piece as a prefix of the file name and holds matches it anywhere, which
// serves names both with and without a leading lib.
enum class match : uint8_t { starts, holds };

struct driver_row {
    // Needs no extension or directory, since it is compared as a prefix or a substring according
    // to how.
    const char* name;  // a piece of the driver's file name, without regard to case
    match how;
    // The OR of every fact a driver matching this row has.
    uint64_t facts;
};

// Gives the fact's single bit, for OR-ing into a row's facts and testing with AND.
constexpr uint64_t bits(driver_fact f) { return static_cast<uint64_t>(f); }

// Every fact is a bit of its own: two facts on one bit would give each
// driver of either both.
constexpr driver_fact k_all_facts[] = {
    driver_fact::honours_column_ignore,
    driver_fact::converts_with_15_digits,
    driver_fact::writes_datetimes_to_the_minute,
    driver_fact::keeps_first_binary_length,
    driver_fact::sends_doubles_with_17_digits,
    driver_fact::stores_decimal_doubles_as_shortest_text,
    driver_fact::text_cannot_hold_nul,
    driver_fact::compares_integers_with_doubles_exactly,
    driver_fact::describes_money_as_float_10,
    driver_fact::refuses_time_text_fraction,
    driver_fact::describes_time_without_fraction_digits,
    driver_fact::describes_integers_narrower_than_held,
    driver_fact::describes_unconstrained_numeric_as_28_6,
    driver_fact::writes_zero_date_past_9999,
    driver_fact::text_fetched_narrow,
    driver_fact::dates_fetched_as_text,
    driver_fact::timestamp_infinity_as_last_second,
    driver_fact::octet_length_counts_characters,
    driver_fact::no_wide_entry_points,
    driver_fact::integers_may_hold_reals,
    driver_fact::values_fetched_as_text,
    driver_fact::describes_bits_narrower_than_held,
    driver_fact::blobs_as_literal_text,
    driver_fact::describes_number_types_as_text,
    driver_fact::describes_names_cut_at_period,
    driver_fact::set_position_update_unsafe,
    driver_fact::set_position_changes_limited,
    driver_fact::set_position_matches_every_value,
    driver_fact::rows_have_sqlite_rowid,
    driver_fact::rows_have_postgres_ctid,
    driver_fact::runs_escape_call_as_query,
    driver_fact::counts_changed_rows_only,
    driver_fact::tables_may_not_roll_back,
    driver_fact::procedure_sizes_are_settings,
    driver_fact::converts_date_parameters_itself,
    driver_fact::outputs_null_only_in_their_row,
    driver_fact::reports_warning_class_errors_as_info,
    driver_fact::writes_reals_with_6_digits,
    driver_fact::finds_names_in_any_case,
    driver_fact::cursor_insert_unsafe,
    driver_fact::runs_arrays_whole_by_column,
    driver_fact::runs_arrays_row_by_row,
    driver_fact::compares_text_under_collation,
    driver_fact::commits_unreported_at_cursor_close,
    driver_fact::describes_several_statements_once_run,
    driver_fact::compiles_again_at_execute,
    driver_fact::writes_guid_text_in_upper_case,
    driver_fact::describes_unknown_types_by_modifier,
    driver_fact::stores_bound_doubles_as_reals,
    driver_fact::lists_numeric_limits_of_its_own,
    driver_fact::hands_uuids_over_upper_cased,
    driver_fact::describes_other_types_as_text,
    driver_fact::describes_unsigned_32_bits_as_integer,
};
// Rejects a value of 0, a value with more than one bit set, and a bit already seen. b & (b - 1)
// clears the lowest set bit, so 6 & 5 = 4 fails. Only facts listed in k_all_facts are checked, so
// a new fact must be added there too.
constexpr bool facts_distinct() {
    uint64_t seen = 0;
    for (const driver_fact f : k_all_facts) {
        const uint64_t b = bits(f);
        if (b == 0 || (b & (b - 1)) != 0 || (seen & b) != 0) return false;
        seen |= b;
    }
    return true;
}
static_assert(facts_distinct(), "two driver facts share a bit");

// The rows do not exclude each other. psqlodbca.so starts with both psqlodbc and psqlodbca, so it
// gets the facts of both rows. psqlodbcw.so gets only the first row's, so no_wide_entry_points
// marks the ANSI build alone.
constexpr driver_row k_drivers[] = {
    // psqlodbca.so and psqlodbcw.so
    {"psqlodbc", match::starts,
     bits(driver_fact::honours_column_ignore) | bits(driver_fact::sends_doubles_with_17_digits) |
         bits(driver_fact::text_cannot_hold_nul) | bits(driver_fact::describes_money_as_float_10) |
         bits(driver_fact::describes_unconstrained_numeric_as_28_6) | bits(driver_fact::dates_fetched_as_text) |
         bits(driver_fact::timestamp_infinity_as_last_second) | bits(driver_fact::octet_length_counts_characters) |
         bits(driver_fact::set_position_changes_limited) | bits(driver_fact::rows_have_postgres_ctid) |
         bits(driver_fact::runs_escape_call_as_query) | bits(driver_fact::procedure_sizes_are_settings) |
         bits(driver_fact::converts_date_parameters_itself) | bits(driver_fact::runs_arrays_row_by_row) |
         bits(driver_fact::commits_unreported_at_cursor_close) |
         bits(driver_fact::writes_guid_text_in_upper_case) | bits(driver_fact::describes_unknown_types_by_modifier) |
         bits(driver_fact::lists_numeric_limits_of_its_own) | bits(driver_fact::hands_uuids_over_upper_cased) |
         bits(driver_fact::describes_other_types_as_text) | bits(driver_fact::describes_unsigned_32_bits_as_integer)},
    // psqlodbca.so, the ANSI driver
    {"psqlodbca", match::starts, bits(driver_fact::no_wide_entry_points)},
    // MariaDB Connector/ODBC, libmaodbc.so
    {"libmaodbc", match::starts,
     bits(driver_fact::honours_column_ignore) | bits(driver_fact::refuses_time_text_fraction) |
         bits(driver_fact::stores_decimal_doubles_as_shortest_text) |
         bits(driver_fact::compares_integers_with_doubles_exactly) |
         bits(driver_fact::writes_zero_date_past_9999) | bits(driver_fact::text_fetched_narrow) |
         bits(driver_fact::set_position_matches_every_value) | bits(driver_fact::counts_changed_rows_only) |
         bits(driver_fact::tables_may_not_roll_back) | bits(driver_fact::converts_date_parameters_itself) |
         bits(driver_fact::outputs_null_only_in_their_row) | bits(driver_fact::reports_warning_class_errors_as_info) |
         bits(driver_fact::writes_reals_with_6_digits) | bits(driver_fact::cursor_insert_unsafe) |
         bits(driver_fact::runs_arrays_whole_by_column) | bits(driver_fact::compares_text_under_collation) |
         bits(driver_fact::describes_several_statements_once_run)},
    // libsqlite3odbc.so, sqlite3odbc.dll
    {"sqlite3odbc", match::holds,
     bits(driver_fact::converts_with_15_digits) | bits(driver_fact::writes_datetimes_to_the_minute) |
         bits(driver_fact::keeps_first_binary_length) | bits(driver_fact::describes_time_without_fraction_digits) |
         bits(driver_fact::describes_integers_narrower_than_held) | bits(driver_fact::octet_length_counts_characters) |
         bits(driver_fact::no_wide_entry_points) | bits(driver_fact::integers_may_hold_reals) |
         bits(driver_fact::set_position_update_unsafe) | bits(driver_fact::rows_have_sqlite_rowid) |
         bits(driver_fact::values_fetched_as_text) | bits(driver_fact::describes_bits_narrower_than_held) |
         bits(driver_fact::blobs_as_literal_text) | bits(driver_fact::describes_number_types_as_text) |
         bits(driver_fact::binary_decoded_from_literal_text) | bits(driver_fact::describes_names_cut_at_period) |
         bits(driver_fact::finds_names_in_any_case) | bits(driver_fact::runs_arrays_row_by_row) |
         bits(driver_fact::compiles_again_at_execute) | bits(driver_fact::stores_bound_doubles_as_reals)},
};

// A type that takes fraction digits although the driver's type list shows none for it.
struct fraction_type {
    const char* driver;  // driver file name prefix, without regard to case
    const char* type;    // type name, without regard to case
    // The n written in NAME(n), as in DATETIME(6).
    int32_t digits;
};

// MariaDB Connector/ODBC lists DATETIME and TIME with no creation
// parameters and a maximum scale of 0; its other timestamp row, TIMESTAMP,
// holds only 1970 to 2038.
constexpr fraction_type k_fraction_types[] = {
    {"libmaodbc", "DATETIME", 6},
    {"libmaodbc", "TIME", 6},
};

struct zone_free_timestamp {
    const char* driver;  // driver file name prefix, without regard to case
    const char* type;
};

// psqlODBC lists only timestamptz for SQL_TYPE_TIMESTAMP: a datetime
// written there from one session reads back shifted in a session of
// another time zone.
constexpr zone_free_timestamp k_zone_free_timestamps[] = {
    {"psqlodbc", "timestamp"},
};

// The text that comes just before the table's name in the driver's missing-table message.
struct missing_table_words {
    const char* driver;  // driver file name part, without regard to case
    const char* words;
};

// The SQLite driver: "[SQLite]no such table: t (1)", SQLSTATE HY000.
constexpr missing_table_words k_missing_table_words[] = {
    {"sqlite3odbc", "no such table: "},
};

// Applies the row's kind of match to the connection's driver file name.
bool named(const dbms_info* info, const driver_row& row) {
    return row.how == match::starts ? driver_file_starts(info, row.name) : driver_file_holds(info, row.name);
}

}  // namespace

// Returns true at the first row that both carries the fact and names the driver. Because every row
// is tried, the order of the rows never changes the answer.
bool driver_has(const dbms_info* info, driver_fact fact) {
    for (const driver_row& row : k_drivers)
        if ((row.facts & bits(fact)) != 0 && named(info, row)) return true;
    return false;
}

// A null type name gives 0. Otherwise the name must equal a listed type in full, case aside: with
// libmaodbc, datetime gives 6 and TIMESTAMP gives 0, and with any other driver every name gives 0.
int32_t driver_unlisted_fraction_digits(const dbms_info* info, const char* type_name) {
    if (!type_name) return 0;
    for (const fraction_type& f : k_fraction_types)
        if (driver_file_starts(info, f.driver) && strcasecmp(type_name, f.type) == 0) return f.digits;
    return 0;
}

// The first row whose piece appears anywhere in the file name wins; null when no row's piece does.
const char* driver_missing_table_words(const dbms_info* info) {
    for (const missing_table_words& m : k_missing_table_words)
        if (driver_file_holds(info, m.driver)) return m.words;
    return nullptr;
}

// Matched as a prefix, so psqlodbca and psqlodbcw both get timestamp.
const char* driver_zone_free_timestamp(const dbms_info* info) {
    for (const zone_free_timestamp& z : k_zone_free_timestamps)
        if (driver_file_starts(info, z.driver)) return z.type;
    return nullptr;
}

int32_t driver_parameter_limit(const dbms_info* info) {
    // PostgreSQL takes 65,535, but psqlODBC loses its protocol's
    // synchronization ("got message type t") reading the description of
    // 7,520 parameters (7,440 it reads): 7,000 keeps clear of that.
    if (driver_file_starts(info, "psqlodbc")) return 7000;
    // SQLite's own limit (SQLITE_MAX_VARIABLE_NUMBER since 3.32).
    if (driver_file_holds(info, "sqlite3odbc")) return 32766;
    // Any other driver gives 0, which the header defines as no known limit.
    return 0;
}
