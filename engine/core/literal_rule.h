// The one rule by which the driver writes a text into a string literal of
// generated SQL: every apostrophe doubled, and every backslash doubled too
// where the connection's data source reads a backslash as an escape (a
// DBMS whose kind says so, while the session's sql_mode does not hold
// NO_BACKSLASH_ESCAPES). The session is asked when the library connects
// and again after each statement passed through, and the answer is kept
// with the connection: sessions of one data source can differ.
#pragma once
#include <cstdint>

struct conn_block;

// How a connection's session reads a backslash (dbconstr literal_backslash).
inline constexpr uint8_t LITERAL_BACKSLASH_ESCAPES = 0;  // as an escape, or not known: doubled
inline constexpr uint8_t LITERAL_BACKSLASH_PLAIN = 1;    // as itself (NO_BACKSLASH_ESCAPES)

struct literal_rule {
    bool doubles_backslash = false;
    // True when ch is written twice in a literal.
    bool doubled(char ch) const { return ch == '\'' || (doubles_backslash && ch == '\\'); }
};

// The rule for the literals written for this connection.
literal_rule literal_rule_of(const conn_block* conn);

// Asks the session of the connection's main ODBC connection whether its
// sql_mode holds NO_BACKSLASH_ESCAPES, where its DBMS reads escapes, and
// keeps the answer; an answer that cannot be had keeps backslashes doubled.
void literal_rule_settle(conn_block* conn);

// True when an sql_mode text names NO_BACKSLASH_ESCAPES among its
// comma-separated modes (case ignored).
bool sql_mode_keeps_backslashes(const char* text, int64_t length);
