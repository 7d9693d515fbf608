// What an ODBC driver is known to do apart from what ODBC asks of it, kept
// in one table by the driver's file name (SQL_DRIVER_NAME). Each fact was
// measured against the driver alone; the roads ask here and never test a
// driver's name themselves.
#pragma once
#include <cstdint>

struct dbms_info;

enum class driver_fact : uint64_t {
    // Leaves a column alone on SQLSetPos(SQL_UPDATE) when its length word is
    // SQL_COLUMN_IGNORE, as ODBC asks (the SQLite driver writes the buffer).
    honours_column_ignore = 1u << 0,
    // Converts numbers with 15 significant digits, both ways.
    converts_with_15_digits = 1u << 1,
    // Its set-position update and its cursor insert (SQLBulkOperations) write
    // a bound datetime to the minute (10:11:12.5 becomes 10:11:00.000): a
    // table with one takes its rows through INSERT.
    writes_datetimes_to_the_minute = 1u << 2,
    // Keeps the first execute's length of a binary parameter for every later
    // execute of the same prepared statement, parameter arrays included.
    keeps_first_binary_length = 1u << 3,
    // Sends an SQL_C_DOUBLE parameter of an exact or integer SQL type as a
    // text of 17 significant digits (0.1 is 0.10000000000000001), and one of
    // SQL_DOUBLE as float8, which PostgreSQL casts to numeric keeping 15
    // (4503599627370497 is 4503599627370500 in an array).
    sends_doubles_with_17_digits = 1u << 4,
    // Stores an SQL_C_DOUBLE parameter of a DECIMAL or NUMERIC column as the
    // double's shortest text, so a whole double past 2^53 loses its digits
    // past the 17th (-2^63 into DECIMAL(20,0) is -9223372036854776000); an
    // integer column takes the double exactly, and a text exactly.
    stores_decimal_doubles_as_shortest_text = 1u << 26,
    // Its data source cannot store a NUL byte in text (PostgreSQL): a value
    // holding one is stored cut at it, with success. Such a value refuses
    // its row, naming the column.
    text_cannot_hold_nul = 1u << 27,
    // Compares an integer column with an SQL_C_DOUBLE parameter exactly,
    // where the host reads 2^53 + 1 as 2^53 (a key 2^53 misses that row).
    compares_integers_with_doubles_exactly = 1u << 28,
    // Describes money as SQL_FLOAT of 10 digits and no scale (its
    // SQL_DESC_FIXED_PREC_SCALE set), while money holds 64-bit cents: 17
    // digits before the point and 2 after. Read as NUMERIC(19,2), so a copy
    // creates a type that holds it. Its SQL_C_CHAR text of money is the
    // server's currency form ($1,000,000.99, -$0.01): a procedure's money
    // output is read without the "$" and the group commas.
    describes_money_as_float_10 = 1u << 29,
    // Refuses a text with a fraction of a second bound as SQL_TYPE_TIME
    // (22008 "Datetime field overflow"); bound as SQL_VARCHAR the server
    // takes it.
    refuses_time_text_fraction = 1u << 5,
    // Describes every TIME column with no fraction digits, and keeps the
    // text it is given.
    describes_time_without_fraction_digits = 1u << 6,
    // Describes INTEGER, SMALLINT and TINYINT with the sizes of their names
    // (10, 5 and 3 digits) although the data source holds 64-bit integers in
    // each.
    describes_integers_narrower_than_held = 1u << 7,
    // Describes an unconstrained numeric as NUMERIC(28,6), as it does a
    // declared numeric(28,6): the scale it gives is no limit of the column.
    describes_unconstrained_numeric_as_28_6 = 1u << 8,
    // Writes a DATE or TIMESTAMP structure of a year past 9999 as the zero
    // date 0000-00-00, and answers success.
    writes_zero_date_past_9999 = 1u << 9,
    // Its SQL_C_WCHAR fetch of a long text with characters outside the BMP
    // answers success and writes nothing (the buffer keeps the row before),
    // or fails ("Ansi to Unicode conversion error") at even buffer sizes;
    // SQL_C_CHAR answers 01004 with the right prefix. Its text is fetched
    // narrow.
    text_fetched_narrow = 1u << 16,
    // Its date and timestamp structures are wrong, with SQL_SUCCESS, past
    // year 9999 and for 'infinity' and '-infinity' (20000-12-31 becomes
    // 2000-12-16, a date 'infinity' today's date); its text of them keeps
    // what it could not read detectable (month and day 00, an era "BC").
    // Dates and timestamps are fetched as text.
    dates_fetched_as_text = 1u << 17,
    // Hands a timestamp 'infinity' over as 9999-12-31 23:59:59, structure
    // and text alike: that value reads as itself (it may be a real one) and
    // is named in a warning of its own. Its text of '-infinity' is
    // 9999-01-01 00:00:00 BC, a day PostgreSQL cannot hold (its first is in
    // 4713 BC): a procedure's output of that text is no value.
    timestamp_infinity_as_last_second = 1u << 18,
    // Reports the octet length of CHAR(n) and VARCHAR(n) as n, the number of
    // characters, however many bytes they take in the session encoding.
    octet_length_counts_characters = 1u << 19,
    // Exports no wide entry points: the driver manager converts every wide
    // call, and characters outside the BMP break that conversion. Statements
    // and describes go to it narrow, as UTF-8 with their byte length.
    no_wide_entry_points = 1u << 20,
    // An integer column may hold a REAL (the data source's type affinity);
    // the SQL_C_SBIGINT fetch cuts it to its digits before the point or the
    // exponent (1e300 becomes 1), the SQL_C_DOUBLE fetch gives every integer
    // its nearest double and a REAL its value. BIGINT is fetched as a double.
    integers_may_hold_reals = 1u << 21,
    // Answers success with SQL_NULL_DATA for a value it cannot convert to
    // the bound C type (an INTEGER 'abc', a DATE 'x' or '2021-02-30'), reads
    // a number by its first digits ('1e5x' is 100000) and a date by a loose
    // reading of its own ('05:06:07' is today at that time, '-0001-03-04'
    // the year 1), while its text of every value is the value as held.
    // Numbers, dates, times and timestamps are fetched as text and read by
    // the engine's own readers; a text that is no value of the column's
    // kind reads as missing and is counted.
    values_fetched_as_text = 1u << 22,
    // Describes BOOLEAN and BIT columns as SQL_BIT, although they hold what
    // the data source holds in any column (256, -1, 0.5, 'yes'): such a
    // column is read as a number.
    describes_bits_narrower_than_held = 1u << 23,
    // Hands a BLOB over as the text X'...' of its bytes in upper-case hex,
    // also from a character column, and a text of exactly that form alike
    // (SQL_C_BINARY decodes both). A character value of that form is read
    // as the bytes, and counted in a warning of its own.
    blobs_as_literal_text = 1u << 24,
    // Converts a text of the X'..' form to the bytes it names when it
    // fetches a value as SQL_C_BINARY (X'41' is the byte 0x41; x'41' and
    // X'4a' alike), and fails the fetch ("conversion error") on one whose
    // digits name no bytes (X'zz', X'4'); as SQL_C_CHAR it hands a BLOB
    // over as X' and the upper-case hex of its bytes. A binary column is
    // fetched as text, the driver's text of a BLOB read as its bytes and
    // any other text as its own bytes.
    binary_decoded_from_literal_text = 1ull << 40,
    // Describes a column of a declared type it has no SQL type for
    // (DECIMAL(10,2), NUMBER, MONEY, UNSIGNED BIG INT) as VARCHAR, with the
    // declared name as its type name (SQL_DESC_TYPE_NAME); an expression as
    // VARCHAR(255) "varchar", whatever it yields. A character column whose
    // type name names a number is read as a number.
    describes_number_types_as_text = 1u << 25,
    // Describes a column named with a period by what follows it ("a.b" is
    // b, "c.d.e" e, a SELECT * and the label alike), where its catalog and
    // a statement naming the column itself (its label) keep the whole name.
    // The describe takes the whole name from those.
    describes_names_cut_at_period = 1ull << 41,
    // Its set-position update writes every bound column back, changed or
    // not, refuses a column left unbound ("unbound columns"), and overruns a
    // block of its own when the table's column names are long together (20
    // INTEGER columns of short names, or 5 of 47 characters): heap corruption.
    set_position_update_unsafe = 1u << 10,
    // Counts the rows its set-position changes touched on one cursor in 16
    // bits: on a cursor read in blocks (UseDeclareFetch=1) the 20,481st
    // delete asks realloc for a negative size and the 20,481st update loops
    // forever; in a manual transaction its rollback list overflows the heap
    // past 40,960 changes whatever the fetch. No cursor type, rowset or
    // keyset size avoids either.
    set_position_changes_limited = 1u << 11,
    // Finds the row of a set-position change (and of UPDATE/DELETE ... WHERE
    // CURRENT OF) by every column's value, as its own SQL_C_CHAR text of the
    // value: a BIT never matches (22007 "Truncated incorrect DECIMAL value")
    // and a FLOAT or DOUBLE without fixed decimals never does either (its
    // text drops the fraction: the update or delete changes no row); a name
    // holding a backtick ends in a double free, and a server gone away in a
    // null dereference or a double free. It finds the row by those values
    // under the table's collation, so of rows 'Apple' and 'apple' it changes
    // the first whichever was read. Its set-position change is never used:
    // the engine's own statement names the row.
    set_position_matches_every_value = 1u << 12,
    // The data source's rows carry an id the engine can select and find a
    // row by: SQLite's rowid; PostgreSQL's ctid within the table tableoid.
    rows_have_sqlite_rowid = 1u << 13,
    rows_have_postgres_ctid = 1u << 14,
    // Answers SQL_IC_SENSITIVE for SQL_IDENTIFIER_CASE, while its data
    // source finds a table or column by its name in any case, quoted or not,
    // and its table list gives the name as it was made (a view lv for LV).
    finds_names_in_any_case = 1ull << 35,
    // Runs the escape form {CALL r(...)} as a query of the routine
    // (SELECT * FROM r(...)), which a PROCEDURE refuses (42809): a
    // procedure is called with the plain CALL.
    runs_escape_call_as_query = 1u << 15,
    // Answers SQLRowCount of an UPDATE with the rows it changed, not those it
    // matched, unless its connection asks otherwise (MariaDB's OPTION=2): a
    // new value equal to the stored one after the column's rounding counts 0.
    counts_changed_rows_only = 1ull << 30,
    // Its data source keeps tables in storage engines of their own, some
    // without transactions (MariaDB's MyISAM): a rollback leaves their
    // changes. information_schema names each table's engine and whether it
    // has transactions.
    tables_may_not_roll_back = 1ull << 31,
    // Its SQLProcedureColumns sizes of character parameters are its own
    // settings (psqlODBC: text 8,190, varchar 255), not the procedure's: the
    // data source keeps no length for a parameter. Such a parameter takes a
    // value of any length and gives one back whole.
    procedure_sizes_are_settings = 1ull << 32,
    // Converts a date, time or datetime text bound as that SQL type itself,
    // and otherwise than its server: psqlODBC reads 20210304 and 10000-01-01
    // as the zero date (which the server refuses) and drops the time of the
    // 'T' form; MariaDB Connector/ODBC drops the fraction of a DATETIME
    // bound without fraction digits (its SQLProcedureColumns gives none,
    // whatever the parameter declares), refuses a TIME with one (22008) and
    // the zero and part-zero dates the server takes (0000-00-00, 2021-00-00,
    // 22007). Bound as SQL_VARCHAR the text goes to the server, which reads
    // it as its client's literal.
    converts_date_parameters_itself = 1ull << 33,
    // Leaves an output parameter's buffer as it was when the procedure sets
    // it NULL (an INOUT keeps its input, an OUT reads as an empty text), and
    // converts the buffer of an OUT parameter as an input (a date's buffer
    // that holds no date fails the call, 22018). The call's last result set
    // is the row of its outputs, NULL apart: outputs are read from that row,
    // and an OUT parameter is bound as NULL.
    outputs_null_only_in_their_row = 1ull << 34,
    // Answers a statement the server failed with an error of a warning's
    // SQLSTATE (1265 "Data truncated", 01000, under a strict sql_mode) with
    // SQL_SUCCESS_WITH_INFO, the server's error number as the native error;
    // the server's own warnings it does not report at all. An execute so
    // answered failed.
    reports_warning_class_errors_as_info = 1ull << 36,
    // Writes a FLOAT (SQL_REAL) as SQL_C_CHAR with six significant digits
    // (1.17549e-38, 1234570000): a procedure's REAL output is read as
    // SQL_C_DOUBLE, which holds the float whole.
    writes_reals_with_6_digits = 1ull << 37,
    // Its cursor insert (SQLBulkOperations SQL_ADD) reads a null pointer
    // when the server has ended the connection, or frees a block the
    // statement's own free then frees again: a write with INSERT_SQL=NO
    // goes through the parameter-array INSERT instead.
    cursor_insert_unsafe = 1ull << 42,
    // Runs a row-wise parameter array one statement per row, a column-wise
    // one (SQL_PARAM_BIND_BY_COLUMN) as one bulk execute: insert arrays
    // are bound by column.
    runs_arrays_whole_by_column = 1ull << 43,
    // Runs every parameter array one statement per row, row-wise and
    // column-wise alike (psqlODBC one Bind/Execute, the SQLite driver one
    // step each): insert arrays go as one INSERT of many VALUES groups, up
    // to the driver's parameters a statement.
    runs_arrays_row_by_row = 1ull << 44,
    // Its data source compares text under the column's collation
    // (utf8mb4_general_ci finds 'Apple' for 'apple' and 'Étude' for 'étude',
    // utf8mb4_unicode_ci 'ss' for 'ß', either ignores trailing blanks), and
    // its own SQL has the exact forms: BINARY CONVERT(c USING utf8mb4)
    // <=> BINARY CONVERT(? USING utf8mb4) compares two texts byte for byte,
    // NULL-safe; a FLOAT column equals CAST(? AS FLOAT) of the double it was
    // read as; UPDATE and DELETE take LIMIT 1. A change names its row so.
    compares_text_under_collation = 1ull << 45,
    // With autocommit on, runs what follows a cursor's open (UseDeclareFetch)
    // in a transaction of its own and commits it when the cursor closes,
    // answering SQL_SUCCESS though that commit failed (a deferred unique or
    // foreign key): the changes are gone, the road told they were made. A
    // change under such a cursor is committed explicitly and its outcome read.
    commits_unreported_at_cursor_close = 1ull << 46,
    // Describes a text of several statements (its multi-statement OPTION
    // bit) with no columns until it has run, as it does a statement with no
    // result set: the describe of a pass-through query of no columns runs it
    // once, and the read takes the results it gave.
    describes_several_statements_once_run = 1ull << 47,
    // Writes a GUID (PostgreSQL's uuid) as SQL_C_CHAR in upper case, where
    // its server and its client write it in lower case: the read gives it
    // as they do, so the client's text finds it again.
    writes_guid_text_in_upper_case = 1ull << 48,
    // Prepares against the connection's own copy of the schema, taken in
    // again only when a statement runs: a SELECT prepared after another
    // connection replaced the table is compiled again at SQLExecute and still
    // described as prepared, so the new table's rows come under the old
    // table's columns (SELECT * of three columns fetches the first three of
    // four). A read of sqlite_master before the prepare takes the schema in
    // (in a manual transaction it holds it to the read's end); the schema's
    // version then and after the execute tells a change in between.
    compiles_again_at_execute = 1ull << 49,
    // Describes a type it has no name for (its type name "unknown": bit,
    // varbit, arrays, ranges, jsonb, ...) by the type modifier less 4, as it
    // describes a varchar: bit(5) is SQL_BIT (its value fetched as 0 or 1),
    // bit(6) VARCHAR(2), varbit(5) VARCHAR(1); a modifier of 4 or less, and
    // none, is its unknown size, 255. Its text of the value is the server's.
    // Such a column is read as text of 4 characters more.
    describes_unknown_types_by_modifier = 1ull << 50,
    // Binds an SQL_C_DOUBLE parameter as a REAL whatever the column's type
    // (after its conversion with 15 significant digits), and its data source
    // keeps a REAL in an INTEGER column unless it is a whole number it can
    // hold (-2^63 and 2^62 arrive as REALs). An integer column's value is
    // bound as SQL_C_SBIGINT.
    stores_bound_doubles_as_reals = 1ull << 51,
    // Lists numeric with a precision of 28 and a maximum scale of 6, its own
    // defaults for an unconstrained numeric, where the data source takes
    // 1000 digits and any scale up to them: a column of 7 decimals would be
    // made a double. Its numeric takes the data source's limits.
    lists_numeric_limits_of_its_own = 1ull << 52,
    // Hands a uuid over as SQL_GUID; its server compares a uuid with the
    // text of a uuid in either case (the host with the bytes it read) and
    // refuses any other text. Such a column's comparisons stay with the host.
    hands_uuids_over_upper_cased = 1ull << 53,
    // Describes columns of types that are no character types (xml, inet,
    // cidr, macaddr, boolean) as character columns, named by their type
    // names; the server compares them with a text only as a value of that
    // type (xml has no =, inet refuses 'abc'). Such a column's comparisons
    // stay with the host, as do those of a type it has no name for.
    describes_other_types_as_text = 1ull << 54,
    // Describes oid and xid (unsigned 32 bits, to 4294967295) as INTEGER,
    // SQL_DESC_UNSIGNED set; the server has no integer arithmetic of them
    // (mod(oid, integer) does not exist). Such a column is read as an
    // unsigned BIGINT.
    describes_unsigned_32_bits_as_integer = 1ull << 55,
};

// The most parameters the driver takes in one statement, or 0 for no
// known limit.
int32_t driver_parameter_limit(const dbms_info* info);

// True when the connection's driver is known for `fact`.
bool driver_has(const dbms_info* info, driver_fact fact);

// The words that lead the name of a missing table in the message of a
// driver that reports every failure as a general error (HY000), or null:
// only a message with those words and the very table asked for says that
// the table is missing (a view whose table is gone names that other table).
const char* driver_missing_table_words(const dbms_info* info);

// The fraction digits the named type takes as "NAME(n)" with this driver
// although its type list gives the type no creation parameters, or 0.
int32_t driver_unlisted_fraction_digits(const dbms_info* info, const char* type_name);

// The name of the driver's timestamp type without a time zone where its
// type list gives SQL_TYPE_TIMESTAMP only a type with one, or null.
const char* driver_zone_free_timestamp(const dbms_info* info);
