// How a kind of data source holds and reads values, where that decides
// whether one of its comparisons selects what the host's own comparison of
// the values it reads would select: special numbers and dates the host
// reads as missing, datetimes kept as text, backslashes in literals. One
// table by the DBMS name (SQL_DBMS_NAME), each row measured against the
// data source; an unknown kind gets the cautious answer.
#pragma once

struct dbms_info;

struct dbms_value_facts {
    // Floating-point columns hold values the host reads as missing (NaN,
    // infinities), some ordered above every number.
    bool special_floats;
    // Exact numeric columns hold NaN or infinities.
    bool special_decimals;
    // Date and datetime columns hold values past the host's calendar that
    // the data source orders after every other date (infinity, year 294276).
    bool dates_past_calendar;
    // Dates, times and datetimes are kept as text and compared as text, so
    // a comparison with a literal tells nothing of the instants.
    bool datetimes_as_text;
    // Dates with a zero month or day (2020-00-15), which the host reads as
    // missing and the data source orders by their other parts.
    bool part_zero_dates;
    // A backslash in a string literal escapes the character after it
    // (unless the session's sql_mode holds NO_BACKSLASH_ESCAPES): a literal
    // that doubles apostrophes only can be ended early by its text.
    bool backslash_escapes;
};

const dbms_value_facts& value_facts_of(const dbms_info* info);
