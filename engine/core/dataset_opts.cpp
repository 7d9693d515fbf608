// The data-set option table: one row per option, built into a pair's pool
// on first use.
#include "engine/core/dataset_opts.h"

#include "records/option_names.h"
#include "host/status_codes.h"

namespace {

constexpr option_row k_rows[] = {
    // entry                          names                                                            keywords                                          type flags   cred default                msg      LIBNAME entry
    {DS_SCHEMA,                   {"SCHEMA"},                                                          {},                                                2, 0x8000, 0, marked_empty(),         1184873, LIB_SCHEMA},
    {DS_DBCOLS,                   {"DBCOLS", "DBCOLUMNS"},                                             {},                                                2, 0x1,    0, marked_empty(),         1184810},
    {DS_READ_ISOLATION_LEVEL,     {"READ_ISOLATION_LEVEL", "RIL"},                                     {"RU", "RC", "RR", "S", "V"},                      2, 0x40,   0, text_with_copy("RC"),   1184864, LIB_READ_ISOLATION_LEVEL},
    {DS_UPDATE_ISOLATION_LEVEL,   {"UPDATE_ISOLATION_LEVEL", "UIL"},                                   {"RC", "RR", "S", "V"},                            2, 0x40,   0, text_with_copy("RC"),   1184891, LIB_UPDATE_ISOLATION_LEVEL},
    {DS_QUERY_TIMEOUT,            {"QUERY_TIMEOUT"},                                                   {},                                               -2, 0x1,    0, marked_empty(),         1184858, LIB_QUERY_TIMEOUT},
    {DS_READBUFF,                 {"READBUFF", "ROWSET", "ROWSET_SIZE"},                               {},                                                4, 0x1,    0, marked_empty(),         1184870, LIB_READBUFF},
    {DS_QUALIFIER,                {"QUALIFIER"},                                                       {},                                                2, 0x8000, 0, marked_empty(),         1184855, LIB_QUALIFIER},
    {DS_CURSOR_TYPE,              {"CURSOR_TYPE", "CURSOR"},                                           {"STATIC", "KEYSET_DRIVEN", "FORWARD_ONLY", "DYNAMIC"}, 2, 0x40, 0, marked_empty(),       1184798, LIB_CURSOR_TYPE},
    {DS_KEYSET_SIZE,              {"KEYSET_SIZE", "KEYSET"},                                           {},                                               -2, 0x1,    0, marked_empty(),         1184834, LIB_KEYSET_SIZE},
    {DS_DBZORTYPE,                {"DBZORTYPE"},                                                       {},                                                2, 0x6,    0, marked_empty(),         1184813},
    {DS_INSERT_SQL,               {"INSERT_SQL"},                                                      {},                                               -1, 0x1,    0, marked_empty(),         1184828, LIB_INSERT_SQL},
    {DS_UPDATE_SQL,               {"UPDATE_SQL"},                                                      {},                                               -1, 0x1,    0, marked_empty(),         1184897, LIB_UPDATE_SQL},
    {DS_BULKLOAD,                 {"BULKLOAD", "BCP"},                                                 {},                                               -1, 0x1,    0, text_present("NO"),     0,       LIB_BULKLOAD},
    {DS_BL_DATAFILE,              {"BL_DATAFILE"},                                                     {},                                                2, 0x1,    0, marked_empty(),         1184750},
    {DS_BL_DELETE_DATAFILE,       {"BL_DELETE_DATAFILE"},                                              {},                                               -1, 0x1,    0, text_present("YES"),    1184756, LIB_BL_DELETE_DATAFILE},
    {DS_BL_LOG,                   {"BL_LOG", "BCP_ERRORFILE"},                                         {},                                                2, 0x1,    0, marked_empty(),         1184765, LIB_BL_LOG},
    {DS_BL_MODIFIED_BY,           {"BL_MODIFIED_BY", "BL_OPTIONS", "BCP_OPTIONS"},                     {},                                                2, 0x1,    0, marked_empty(),         1184771},
    {DS_BL_CODEPAGE,              {"BL_CODEPAGE"},                                                     {},                                               -2, 0x1,    0, marked_empty(),         1210903},
    {DS_BL_REMOTE_FILE,           {"BL_REMOTE_FILE"},                                                  {},                                                2, 0x1,    0, marked_empty(),         1210912},
    {DS_BL_WARNING_COUNT,         {"BL_WARNING_COUNT"},                                                {},                                               -2, 0x1,    0, marked_empty(),         1210906},
    {DS_BL_SERVER_DATAFILE,       {"BL_SERVER_DATAFILE"},                                              {},                                                2, 0x1,    0, marked_empty(),         1210909},
    {DS_BL_CONFIRM_LOAD,          {"BL_CONFIRM_LOAD"},                                                 {},                                               -1, 0x1,    0, marked_empty(),         1210900},
    {DS_INSERTBUFF,               {"INSERTBUFF"},                                                      {},                                               -2, 0x1,    0, marked_empty(),         1184831, LIB_INSERTBUFF},
    {DS_IN,                       {"IN", "CREATE_IN"},                                                 {},                                                2, 0x1,    0, marked_empty(),         0,       LIB_IN},
    {DS_DBNODES,                  {"DBNODES"},                                                         {},                                                4, 0x2,    0, marked_empty(),         1210918},
    {DS_BL_METHOD,                {"BL_METHOD"},                                                       {"IMPORT", "LOAD", "CLILOAD"},                     2, 0x40,   0, marked_empty(),         1210915},
    {DS_BL_INDEXING_MODE,         {"BL_INDEXING_MODE"},                                                {},                                                2, 0x1,    0, marked_empty(),         1210921},
    {DS_BL_COPY_LOCATION,         {"BL_COPY_LOCATION"},                                                {},                                                2, 0x1,    0, marked_empty(),         1210924},
    {DS_BL_RECOVERABLE,           {"BL_RECOVERABLE"},                                                  {},                                               -1, 0x1,    0, text_present("NO"),     1210927, LIB_BL_RECOVERABLE},
    {DS_BL_LOAD_REPLACE,          {"BL_LOAD_REPLACE"},                                                 {},                                               -1, 0x1,    0, text_present("NO"),     1210930},
    {DS_IGNORE_READ_ONLY_COLUMNS, {"IGNORE_READ_ONLY_COLUMNS", "IGNORE_READONLY"},                     {},                                               -1, 0x1,    0, marked_empty(),         1184825, LIB_IGNORE_READ_ONLY_COLUMNS},
    {DS_BL_EXCEPTION_TABLE,       {"BL_EXCEPTION_TABLE", "BL_EXCEPTION"},                              {},                                                2, 0x1,    0, marked_empty(),         1210933},
    {DS_BL_ALLOW_READ_ACCESS,     {"BL_ALLOW_READ_ACCESS"},                                            {},                                               -1, 0x1,    0, text_present("NO"),     1210936},
    {DS_BL_DATABUFFERSIZE,        {"BL_DATABUFFERSIZE", "BL_DATA_BUFFER_SIZE"},                        {},                                                4, 0x1,    0, marked_empty(),         1210939},
    {DS_BL_DISKPARALLELISM,       {"BL_DISKPARALLELISM", "BL_DISK_PARALLELISM"},                       {},                                                4, 0x1,    0, marked_empty(),         1210942},
    {DS_BL_CPUPARALLELISM,        {"BL_CPUPARALLELISM", "BL_CPU_PARALLELISM"},                         {},                                                4, 0x1,    0, marked_empty(),         1210945},
    {DS_BL_USE_PIPE,              {"BL_USE_PIPE"},                                                     {},                                               -1, 0x1,    0, text_present("YES"),    1184777},
    {DS_BL_DELIMITER,             {"BL_DELIMITER"},                                                    {},                                                2, 0x1,    0, marked_empty(),         1184759, LIB_BL_DELIMITER},
    {DS_BL_ALLOW_WRITE_ACCESS,    {"BL_ALLOW_WRITE_ACCESS"},                                           {},                                               -1, 0x1,    0, text_present("NO"),     1210948},
    {DS_FETCH_IDENTITY,           {"FETCH_IDENTITY"},                                                  {},                                               -1, 0x1,    0, text_present("NO"),     1210951, LIB_FETCH_IDENTITY},
    {DS_BL_PORT_MIN,              {"BL_PORT_MIN", "BL_PORTMIN"},                                       {},                                               -2, 0x1,    0, marked_empty(),         1210954},
    {DS_BL_PORT_MAX,              {"BL_PORT_MAX", "BL_PORTMAX"},                                       {},                                               -2, 0x1,    0, marked_empty(),         1210957},
    {DS_DATETIME2,                {"DATETIME2", "MSSS_DATETIME2"},                                     {},                                               -1, 0x1,    0, marked_empty(),         1210876, LIB_DATETIME2},
    {DS_CHAR_AS_BINARY,           {"CHAR_AS_BINARY"},                                                  {},                                               -1, 0x1,    0, text_present("NO"),     1210960},
    {DS_BL_DEFAULT_DIR,           {"BL_DEFAULT_DIR"},                                                  {},                                                2, 0x1,    0, marked_empty(),         1210966, LIB_BL_DEFAULT_DIR},
    {DS_BL_USE_ESCAPE,            {"BL_USE_ESCAPE"},                                                   {},                                               -1, 0x1,    0, marked_empty(),         1210969, LIB_BL_USE_ESCAPE},
    {DS_BL_COMPRESS,              {"BL_COMPRESS"},                                                     {},                                               -1, 0x1,    0, marked_empty(),         1210972, LIB_BL_COMPRESS},
    {DS_BL_NUM_DATAFILES,         {"BL_NUM_DATAFILES", "BL_NUM_DATA_FILES"},                           {},                                               -2, 0x1,    0, marked_empty(),         1210975},
    {DS_BL_ACCOUNTNAME,           {"BL_ACCOUNTNAME"},                                                  {},                                                2, 0x1,    0, marked_empty(),         1210978, LIB_BL_ACCOUNTNAME},
    {DS_BL_DNSSUFFIX,             {"BL_DNSSUFFIX"},                                                    {},                                                2, 0x1,    0, marked_empty(),         1210981, LIB_BL_DNSSUFFIX},
    {DS_BL_FILESYSTEM,            {"BL_FILESYSTEM"},                                                   {},                                                2, 0x1,    0, marked_empty(),         1210984, LIB_BL_FILESYSTEM},
    {DS_BL_APPLICATIONID,         {"BL_APPLICATIONID"},                                                {},                                                2, 0x1,    0, marked_empty(),         1210987, LIB_BL_APPLICATIONID},
    {DS_BL_RESOURCE,              {"BL_RESOURCE"},                                                     {},                                                2, 0x1,    0, marked_empty(),         1210990, LIB_BL_RESOURCE},
    {DS_BL_SCOPE,                 {"BL_SCOPE"},                                                        {},                                                2, 0x1,    0, marked_empty(),         1210993, LIB_BL_SCOPE},
    {DS_BL_FOLDER,                {"BL_FOLDER"},                                                       {},                                                2, 0x1,    0, marked_empty(),         1210996, LIB_BL_FOLDER},
    {DS_BL_TIMEOUT,               {"BL_TIMEOUT"},                                                      {},                                               -2, 0x1,    0, marked_empty(),         1210999, LIB_BL_TIMEOUT},
    {DS_BL_IDENTITY,              {"BL_IDENTITY"},                                                     {},                                                2, 0x1,    0, marked_empty(),         1211002, LIB_BL_IDENTITY},
    {DS_BL_SECRET,                {"BL_SECRET"},                                                       {},                                                2, 0x21,   0, marked_empty(),         1211005, LIB_BL_SECRET},
    {DS_BL_USE_LOG,               {"BL_USE_LOG"},                                                      {},                                               -1, 0x1,    0, marked_empty(),         1211008, LIB_BL_USE_LOG},
    {DS_BL_MAXERRORS,             {"BL_MAXERRORS"},                                                    {},                                                4, 0x1,    0, marked_empty(),         1211011, LIB_BL_MAXERRORS},
    {DS_SCAN_STRINGS,   {"SCAN_STRINGS", "SCANSTRINGS", "SCAN_STRING_COLUMNS", "SCANSTRINGCOLUMNS"},    {},                                               -1, 0x1,    0, marked_empty(),         0,       LIB_SCAN_STRINGS},
};

static_assert(sizeof k_rows / sizeof k_rows[0] == DATASET_OPTION_COUNT);
static_assert(rows_in_order(k_rows));
static_assert(row_named(k_rows[DS_READBUFF], "READBUFF") && row_named(k_rows[DS_INSERTBUFF], "INSERTBUFF") &&
              row_named(k_rows[DS_BULKLOAD], "BULKLOAD") && row_named(k_rows[DS_BL_DEFAULT_DIR], "BL_DEFAULT_DIR") &&
              row_named(k_rows[DS_SCAN_STRINGS], "SCAN_STRINGS"));

}  // namespace

const option_row* dataset_rows() { return k_rows; }

int32_t build_dataset_opts(optpair* pair) {
    // Zero-filled: the fields the build does not set (value, given and
    // default marks, DRAVELLO's parser areas) must start empty.
    auto* table = static_cast<optentry*>(pool_alloc(
        pair->pool, int64_t{DATASET_OPTION_COUNT} * int64_t{sizeof(optentry)}, POOL_OPTION_TABLE | POOL_ZERO));
    if (!table) return X_ENOMEM;
    pair->driver_table = table;
    pair->driver_count = DATASET_OPTION_COUNT;
    for (int i = 0; i < DATASET_OPTION_COUNT; ++i) {
        optentry& entry = table[i];
        entry.name_count = 1;
        entry.present = 0;
        entry.value_type = OPTT_TEXT;
        entry.flags = 0x1;
        entry.parser_mark56 = 0;
        apply_option_row(&entry, k_rows[i]);
    }
    return 0;
}
