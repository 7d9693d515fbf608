// The LIBNAME option table: one row per option, built into a pair's pool
// on first use.
#include "engine/core/libname_opts.h"

#include "records/option_names.h"
#include "engine/core/storage_settings.h"
#include "host/status_codes.h"

namespace {

// One row per LIBNAME option, and a row's position is its entry number, since build_libname_opts
// copies row i into slot i. The names column lists the option's spellings; names[0] is the one
// dulibpar shows in its messages, and LIB_DEFAULT_SCHEMA alone has none. Only the UID, PWD,
// SERVERUSER and SERVERPASS rows carry CREDENTIAL. Where a keywords list is given, a text default
// is one of its words: RC for both isolation levels, ACE for MSENGINE. UPDATE_ISOLATION_LEVEL's
// list lacks the RU that READ_ISOLATION_LEVEL has.
constexpr option_row k_rows[] = {
    // entry                           names                                                          keywords                                       type flags    credential  default                               msg
    {LIB_UID,                      {"UID", "USER"},                                                    {},                                             3, 0x20001, CREDENTIAL, marked_empty(),                      1184903},
    {LIB_PWD,                      {"PWD", "PASSWORD", "PW", "PASS", "USING"},                         {},                                             3, 0x20021, CREDENTIAL, marked_empty(),                      1184843},
    {LIB_DB,                       {"DB", "DATASRC", "DS", "DSN", "DATABASE"},                         {},                                             3, 0x20001, 0,          marked_empty(),                      1184804},
    {LIB_READ_ISOLATION_LEVEL,     {"READ_ISOLATION_LEVEL", "RIL"},                                    {"RU", "RC", "RR", "S", "V"},                   2, 0x40,    0,          text_with_copy("RC"),                1184864},
    {LIB_UPDATE_ISOLATION_LEVEL,   {"UPDATE_ISOLATION_LEVEL", "UIL"},                                  {"RC", "RR", "S", "V"},                         2, 0x40,    0,          text_with_copy("RC"),                1184891},
    {LIB_TYPE,                     {"TYPE"},                                                           {"ACCESS", "EXCEL"},                            2, 0x20040, 0,          marked_empty(),                      0},
    {LIB_VERSION,                  {"VERSION", "VER"},                                                 {"2007", "2003", "2002", "2000", "97", "95", "5"}, 2, 0x20040, 0,       marked_empty(),                      0},
    {LIB_GETNAMES,                 {"GETNAMES", "HEADER", "HDR"},                                      {},                                            -1, 0x20001, 0,          marked_empty(),                      0},
    {LIB_AUTOCOMMIT,               {"AUTOCOMMIT"},                                                     {},                                            -1, 0x20001, 0,          text_default("NO"),                  1184744},
    {LIB_READBUFF,                 {"READBUFF", "ROWSET", "ROWSET_SIZE"},                              {},                                             4, 0x20001, 0,          number_present(0),                   1184870},
    {LIB_SCHEMA,                   {"SCHEMA", "OWNER"},                                                {},                                             2, 0x1,     0,          empty_text(20),                      1184873},
    {LIB_QUALIFIER,                {"QUALIFIER"},                                                      {},                                             2, 0x1,     0,          empty_text(20),                      1184855},
    {LIB_STRINGDATES,              {"STRINGDATES", "STRDATES"},                                        {},                                            -1, 0x20001, 0,          text_default("NO"),                  1184882},
    {LIB_NOPROMPT,                 {"NOPROMPT", "CONNECTSTR", "CONNECT_STRING"},                       {},                                             3, 0x20020, 0,          no_default(),                        1184840},
    {LIB_COMPLETE,                 {"COMPLETE"},                                                       {},                                             3, 0x20020, 0,          no_default(),                        1184795},
    {LIB_PROMPT,                   {"PROMPT"},                                                         {},                                             3, 0x20020, 0,          no_default(),                        1184852},
    {LIB_REQUIRED,                 {"REQUIRED"},                                                       {},                                             3, 0x20020, 0,          no_default(),                        1184867},
    {LIB_QUERY_TIMEOUT,            {"QUERY_TIMEOUT", "TIMEOUT"},                                       {},                                            -2, 0x20001, 0,          marked_empty(),                      1184858},
    {LIB_TRACE,                    {"TRACE"},                                                          {},                                            -1, 0x20001, 0,          text_default("NO"),                  1184885},
    {LIB_TRACEFILE,                {"TRACEFILE"},                                                      {},                                             3, 0x20001, 0,          marked_empty(),                      1184888},
    {LIB_UPDATE_MULT_ROWS,         {"UPDATE_MULT_ROWS"},                                               {},                                            -1, 0x1,     0,          text_default("NO"),                  1184894},
    {LIB_DELETE_MULT_ROWS,         {"DELETE_MULT_ROWS"},                                               {},                                            -1, 0x1,     0,          text_default("NO"),                  1184819},
    {LIB_QUOTE_CHAR,               {"QUOTE_CHAR"},                                                     {},                                             2, 0x1,     0,          marked_empty(),                      1184861},
    {LIB_CURSOR_TYPE,              {"CURSOR_TYPE", "CURSOR"},                                          {"STATIC", "KEYSET_DRIVEN", "FORWARD_ONLY", "DYNAMIC"}, 2, 0x20040, 0,  marked_empty(),                      1184798},
    {LIB_KEYSET_SIZE,              {"KEYSET_SIZE", "KEYSET"},                                          {},                                            -2, 0x1,     0,          number_default(0),                   1184834},
    {LIB_USE_ODBC_CL,              {"USE_ODBC_CL"},                                                    {},                                            -1, 0x20001, 0,          text_default("NO"),                  1184900},
    {LIB_BULKLOAD,                 {"BULKLOAD", "BCP"},                                                {},                                            -1, 0x1,     0,          text_default("NO"),                  1184786},
    {LIB_BL_LOG,                   {"BL_LOG", "BCP_ERRORFILE"},                                        {},                                             2, 0x1,     0,          marked_empty(),                      1184765},
    {LIB_DEFAULT_SCHEMA,           {},                                                                 {},                                             2, 0x1,     0,          marked_empty(),                      0},
    {LIB_INSERT_SQL,               {"INSERT_SQL"},                                                     {},                                            -1, 0x1,     0,          text_present("YES"),                 1184828},
    {LIB_UPDATE_SQL,               {"UPDATE_SQL"},                                                     {},                                            -1, 0x1,     0,          text_present("YES"),                 1184897},
    {LIB_INSERTBUFF,               {"INSERTBUFF"},                                                     {},                                            -2, 0x1,     0,          number_default(1),                   1184831},
    {LIB_BL_OPTIONS,               {"BL_OPTIONS", "BCP_OPTIONS"},                                      {},                                             2, 0x1,     0,          marked_empty(),                      1184771},
    {LIB_IN,                       {"IN", "CREATE_IN"},                                                {},                                             2, 0x1,     0,          marked_empty(),                      0},
    {LIB_DUMMY_CONNECT,            {"DUMMY_CONNECT"},                                                  {},                                            -1, 0x20001, 0,          text_default("NO"),                  0},
    {LIB_SQL_FUNCTIONS,            {"SQL_FUNCTIONS"},                                                  {},                                             2, 0x1,     0,          marked_empty(),                      1184879},
    {LIB_SERVER,                   {"SERVER"},                                                         {},                                             3, 0x20001, 0,          marked_empty(),                      0},
    {LIB_PORT,                     {"PORT", "SERVICE", "SERVICE_NAME"},                                {},                                             2, 0x20001, 0,          text_with_copy("9621"),              0},
    {LIB_PATH,                     {"PATH"},                                                           {},                                             3, 0x20001, 0,          marked_empty(),                      0},
    {LIB_DBSYSFILE,                {"DBSYSFILE", "SYSTEMDB"},                                          {},                                             2, 0x20001, 0,          marked_empty(),                      0},
    {LIB_SCAN_TEXTSIZE,            {"SCAN_TEXTSIZE", "SCAN_TEXT", "SCANTEXT"},                         {},                                            -1, 0x20001, 0,          text_present("YES"),                 0},
    {LIB_SCAN_TIMETYPE,            {"SCAN_TIMETYPE", "SCAN_TIME", "SCANTIME"},                         {},                                            -1, 0x20001, 0,          text_present("NO"),                  0},
    {LIB_USE_DATE,                 {"USE_DATE", "USE_DATETYPE", "USEDATE"},                            {},                                            -1, 0x1,     0,          no_default(),                        0},
    {LIB_IGNORE_READ_ONLY_COLUMNS, {"IGNORE_READ_ONLY_COLUMNS", "IGNORE_READONLY"},                    {},                                            -1, 0x1,     0,          text_default("NO"),                  1184825},
    {LIB_LOGIN_TIMEOUT,            {"LOGIN_TIMEOUT"},                                                  {},                                            -2, 0x20001, 0,          marked_empty(),                      1184837},
    {LIB_UNICODE,                  {"UNICODE", "UNICODE_CONNECTION"},                                  {},                                            -1, 0x20001, 0,          marked_empty(),                      0},
    {LIB_FETCH_IDENTITY,           {"FETCH_IDENTITY"},                                                 {},                                            -1, 0x1,     0,          text_default("NO"),                  0},
    {LIB_MSENGINE,                 {"MSENGINE", "MSDE"},                                               {"JET", "ACE"},                                 2, 0x20040, 0,          text_with_copy("ACE"),               0},
    {LIB_SERVERUSER,               {"SERVERUSER", "SERVERUID"},                                        {},                                             3, 0x20001, CREDENTIAL, marked_empty(),                      0},
    {LIB_SERVERPASS,               {"SERVERPASS", "SERVERPASSWORD", "SERVERPW", "SERVERPWD"},          {},                                             3, 0x20021, CREDENTIAL, marked_empty(),                      0},
    {LIB_SSPI,                     {"SSPI"},                                                           {},                                            -1, 0x20001, 0,          marked_empty(),                      0},
    {LIB_DBSERVER_MAX_BYTES,       {"DBSERVER_MAX_BYTES", "DB_MAX_BYTES"},                             {},                                            -2, 0x20001, 0,          no_default(),                        0},
    {LIB_DBCLIENT_MAX_BYTES,       {"DBCLIENT_MAX_BYTES", "CLIENT_MAX_BYTES"},                         {},                                            -2, 0x20001, 0,          no_default(),                        0},
    {LIB_DATETIME2,                {"DATETIME2", "MSSS_DATETIME2"},                                    {},                                            -1, 0x20001, 0,          text_default("NO"),                  1210876},
    {LIB_PROGRAM_NAME,             {"PROGRAM_NAME", "CORRELATION_ID", "APP_NAME", "APPLICATION_NAME"}, {},                                             2, 0x20001, 0,          marked_empty(),                      0},
    {LIB_WARN_BIGINT,              {"WARN_BIGINT", "BIGINT_WARN"},                                     {},                                            -1, 0x20001, 0,          text_default("NO"),                  1184906},
    {LIB_PRESERVE_USER,            {"PRESERVE_USER"},                                                  {},                                            -1, 0x20001, 0,          text_default("NO"),                  0},
    {LIB_BL_RECOVERABLE,           {"BL_RECOVERABLE"},                                                 {},                                            -1, 0x1,     0,          text_default("NO"),                  0},
    {LIB_PRESERVE_GUID,            {"PRESERVE_GUID"},                                                  {},                                            -1, 0x20001, 0,          text_present("YES"),                 1210882},
    {LIB_BL_DEFAULT_DIR,           {"BL_DEFAULT_DIR"},                                                 {},                                             2, 0x1,     0,          marked_empty(),                      1210966},
    {LIB_BL_DELETE_DATAFILE,       {"BL_DELETE_DATAFILE"},                                             {},                                            -1, 0x1,     0,          text_present("YES"),                 1184756},
    {LIB_BL_DELIMITER,             {"BL_DELIMITER"},                                                   {},                                             2, 0x1,     0,          marked_empty(),                      1184759},
    {LIB_BL_USE_ESCAPE,            {"BL_USE_ESCAPE"},                                                  {},                                            -1, 0x1,     0,          marked_empty(),                      1210969},
    {LIB_BL_COMPRESS,              {"BL_COMPRESS"},                                                    {},                                            -1, 0x1,     0,          text_default("NO"),                  1210972},
    {LIB_BL_ACCOUNTNAME,           {"BL_ACCOUNTNAME"},                                                 {},                                             2, 0x1,     0,          no_default(),                        1210978},
    {LIB_BL_DNSSUFFIX,             {"BL_DNSSUFFIX"},                                                   {},                                             2, 0x1,     0,          text_present(AZURE_DFS_DOMAIN),      1210981},
    {LIB_BL_FILESYSTEM,            {"BL_FILESYSTEM"},                                                  {},                                             2, 0x1,     0,          no_default(),                        1210984},
    {LIB_BL_APPLICATIONID,         {"BL_APPLICATIONID"},                                               {},                                             2, 0x1,     0,          no_default(),                        1210987},
    {LIB_BL_RESOURCE,              {"BL_RESOURCE"},                                                    {},                                             2, 0x1,     0,          text_present(AZURE_STORAGE_RESOURCE), 1210990},
    {LIB_BL_SCOPE,                 {"BL_SCOPE"},                                                       {},                                             2, 0x1,     0,          text_present(AZURE_STORAGE_SCOPE),   1210993},
    {LIB_BL_FOLDER,                {"BL_FOLDER"},                                                      {},                                             2, 0x1,     0,          no_default(),                        1210996},
    {LIB_BL_TIMEOUT,               {"BL_TIMEOUT"},                                                     {},                                            -2, 0x1,     0,          number_present(60),                  1210999},
    {LIB_BL_IDENTITY,              {"BL_IDENTITY"},                                                    {},                                             2, 0x1,     0,          no_default(),                        1211002},
    {LIB_BL_SECRET,                {"BL_SECRET"},                                                      {},                                             2, 0x20,    0,          no_default(),                        1211005},
    {LIB_BL_USE_LOG,               {"BL_USE_LOG"},                                                     {},                                            -1, 0x1,     0,          marked_empty(),                      1211008},
    {LIB_BL_MAXERRORS,             {"BL_MAXERRORS"},                                                   {},                                             4, 0x1,     0,          marked_empty(),                      1211011},
    {LIB_PRESERVE_COMMENTS,        {"PRESERVE_COMMENTS"},                                              {},                                            -1, 0x20001, 0,          text_default("NO"),                  0},
    {LIB_USE_SP_TABLES,            {"USE_SP_TABLES"},                                                  {},                                            -1, 0x1,     0,          marked_empty(),                      0},
    {LIB_SCAN_STRINGS,  {"SCAN_STRINGS", "SCANSTRINGS", "SCAN_STRING_COLUMNS", "SCANSTRINGCOLUMNS"},   {},                                            -1, 0x1,     0,          text_default("NO"),                  0},
};

// The table holds exactly LIBNAME_OPTION_COUNT rows, here 79. That is the count build_libname_opts
// allocates and the bound dulibpar checks option_index against. An entry constant added without a
// row, or a row without a constant, stops the build here rather than leaving a slot unbuilt or a
// read past the array. Options that dulibpar refuses outright, such as TYPE or SERVER, still need
// their rows, because dulibpar learns which option was given from an index into this table.
static_assert(sizeof k_rows / sizeof k_rows[0] == LIBNAME_OPTION_COUNT);
// rows_in_order must hold at compile time. Rows are copied by position, and dulibpar reads slots
// through constants such as table[LIB_SQL_FUNCTIONS], so a row out of place would give one option
// another option's names, type and default.
static_assert(rows_in_order(k_rows));
// These are spot checks on the rows dulibpar indexes by constant: READBUFF and INSERTBUFF for the
// 32767 row limit, SQL_FUNCTIONS for its value form, PRESERVE_COMMENTS for its note, and
// SCAN_STRINGS among the refused options. If entry numbers shifted, those checks would land on the
// wrong option, so the build fails instead. LIB_DEFAULT_SCHEMA is held to having no names at all,
// so names[0] is null in that slot.
static_assert(row_named(k_rows[LIB_READBUFF], "READBUFF") && row_named(k_rows[LIB_INSERTBUFF], "INSERTBUFF") &&
              row_named(k_rows[LIB_SQL_FUNCTIONS], "SQL_FUNCTIONS") &&
              row_named(k_rows[LIB_PRESERVE_COMMENTS], "PRESERVE_COMMENTS") &&
              row_named(k_rows[LIB_SCAN_STRINGS], "SCAN_STRINGS") && k_rows[LIB_DEFAULT_SCHEMA].names[0] == nullptr);

}  // namespace

// Hands out the static array itself, which is valid for the whole run and must not be freed. It
// has LIBNAME_OPTION_COUNT rows in entry order, the same rows build_libname_opts applies; dulibpar
// works on the built table, not on these rows.
const option_row* libname_rows() { return k_rows; }

// dulibpar calls this the first time it finds pair->driver_table null, and the table is taken from
// pair->pool and not freed here. The byte count is formed in int64_t, so 79 times sizeof(optentry)
// is multiplied in 64 bits before pool_alloc sees it. Once this returns 0, driver_table and
// driver_count describe a table in which every slot has had its row applied.
int32_t build_libname_opts(optpair* pair) {
    // Zero-filled: the fields the build does not set (value, given and
    // default marks, DRAVELLO's parser areas) must start empty.
    auto* table = static_cast<optentry*>(pool_alloc(
        pair->pool, int64_t{LIBNAME_OPTION_COUNT} * int64_t{sizeof(optentry)}, POOL_OPTION_TABLE | POOL_ZERO));
    // On allocation failure driver_table keeps its old value, which is null when called from
    // dulibpar. The next dulibpar call therefore tries the build again rather than using a pair
    // with no table, and dulibpar passes X_ENOMEM straight back to its caller.
    if (!table) return X_ENOMEM;
    pair->driver_table = table;
    // driver_count matches LIBNAME_OPTION_COUNT, the same count dulibpar puts in
    // request->entry_count next to this table, so the parser it calls covers exactly the 79 built
    // slots.
    pair->driver_count = LIBNAME_OPTION_COUNT;
    // The loop has no early exit, so each of the driver_count slots goes through apply_option_row
    // before the function returns.
    for (int i = 0; i < LIBNAME_OPTION_COUNT; ++i) {
        optentry& entry = table[i];
        // This sets a baseline for every slot on top of the zero fill: no names, not given, a text
        // value and flags 0x1. The row is applied afterwards, so any of these fields that
        // apply_option_row leaves alone keeps the baseline value.
        entry.name_count = 0;
        entry.present = 0;
        entry.value_type = OPTT_TEXT;
        entry.flags = 0x1;
        // Slot i gets k_rows[i], and dulibpar and the static_asserts above depend on that
        // one-to-one order. For example, slot LIB_READBUFF takes the row named READBUFF, ROWSET
        // and ROWSET_SIZE.
        apply_option_row(&entry, k_rows[i]);
    }
    // Success; X_ENOMEM above is the only other result.
    return 0;
}
