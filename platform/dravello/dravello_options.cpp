// DRAVELLO's own option tables and their defaults.
#include "platform/dravello/dravello_options.h"

#include <cstring>

#include "host/option_lists.h"
#include "host/status_codes.h"

namespace {

struct dv_row {
    int number;
    const char* name;  // null: a reserved place
    int32_t type;
    const char* keywords[3];
    const char* text_default;  // null: none
    bool has_number_default;
    int32_t number_default;
    bool per_column = false;  // given as (column=value ...)
};

constexpr uint32_t k_plain = 0x1;

// clang-format off
constexpr dv_row k_libname_rows[] = {
    {DV_LIB_DEFER_OPEN,       "DEFER_OPEN",      OPTT_YESNO,   {},                         "NO",     false, 0},
    {1,                       nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_CONNECTION,       "CONNECTION",      OPTT_TEXT,    {"SHARED", "GLOBAL", "UNIQUE"}, "SHARED", false, 0},
    {3,                       nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_REREAD_OK,        "REREAD_OK",       OPTT_YESNO,   {},                         "YES",    false, 0},
    {DV_LIB_ON_CONNECT,       "ON_CONNECT",      OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_READ_LOCK,        "READ_LOCK",       OPTT_TEXT,    {"ROW", "NOLOCK", "TABLE"}, nullptr,  false, 0},
    {DV_LIB_WRITE_LOCK,       "WRITE_LOCK",      OPTT_TEXT,    {"ROW", "TABLE"},           nullptr,  false, 0},
    {DV_LIB_ON_DISCONNECT,    "ON_DISCONNECT",   OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_ON_LIBASSIGN,     "ON_LIBASSIGN",    OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_CONNPROMPT,       "CONNPROMPT",      OPTT_YESNO,   {},                         "NO",     false, 0},
    {DV_LIB_KEEP_TABLE_NAMES, "KEEP_TABLE_NAMES", OPTT_YESNO,  {},                         "NO",     false, 0},
    {12,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {13,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {14,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {15,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {16,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_SESSION_INIT,     "SESSION_INIT",    OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_MAX_TEXT,         "MAX_TEXT",        OPTT_INTEGER, {},                         nullptr,  true,  1024},
    {DV_LIB_SESSION_PROFILE,  "SESSION_PROFILE", OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_SESSION_TERM,     "SESSION_TERM",    OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_INSERT_ROWS_MAX,  "INSERT_ROWS_MAX", OPTT_INTEGER, {},                         nullptr,  false, 0},
    {22,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {23,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {24,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {25,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {26,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {27,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {28,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {29,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_LIB_TEMP_TABLES,      "TEMP_TABLES",     OPTT_YESNO,   {},                         "NO",     false, 0},
};

constexpr dv_row k_dataset_rows[] = {
    {DV_DS_USE_INDEX,         "USE_INDEX",       OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_DS_BULK_HANDOFF,      "BULK_HANDOFF",    OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_DS_INSERT_ROWS_MAX,   "INSERT_ROWS_MAX", OPTT_INTEGER, {},                         nullptr,  false, 0},
    {DV_DS_LABELS_AS_NAMES,   "LABELS_AS_NAMES", OPTT_YESNO,   {},                         nullptr,  false, 0},
    {DV_DS_COLUMN_TYPES,      "COLUMN_TYPES",    OPTT_TEXT,    {},                         nullptr,  false, 0, true},
    {DV_DS_COLUMN_NULLS,      "COLUMN_NULLS",    OPTT_TEXT,    {},                         nullptr,  false, 0, true},
    // A missing value goes as NULL wherever the column takes NULL.
    {DV_DS_BLANK_VALUES,      "BLANK_VALUES",    OPTT_TEXT,    {},                         "ZOR",    false, 0},
    {DV_DS_BLANK_TEXT,        "BLANK_TEXT",      OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_DS_CHECK_CREATED,     "CHECK_CREATED",   OPTT_YESNO,   {},                         nullptr,  false, 0},
    {DV_DS_FETCH_HINT,        "FETCH_HINT",      OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_DS_READ_LOCK,         "READ_LOCK",       OPTT_TEXT,    {"ROW", "NOLOCK", "TABLE"}, nullptr,  false, 0},
    {DV_DS_WRITE_LOCK,        "WRITE_LOCK",      OPTT_TEXT,    {"ROW", "TABLE"},           nullptr,  false, 0},
    {12,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_DS_COLUMN_DATEFMT,    "COLUMN_DATEFMT",  OPTT_TEXT,    {},                         nullptr,  false, 0, true},
    {DV_DS_READ_MODE,         "READ_MODE",       OPTT_TEXT,    {},                         nullptr,  false, 0},
    {15,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {16,                      nullptr,           OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_DS_KEEP_COLUMN_NAMES, "KEEP_COLUMN_NAMES", OPTT_YESNO, {},                         nullptr,  false, 0},
    {DV_DS_QUOTE_RENAME,      "QUOTE_RENAME",    OPTT_YESNO,   {},                         nullptr,  false, 0},
    {DV_DS_NO_PARTITION,      "NO_PARTITION",    OPTT_TEXT,    {},                         nullptr,  false, 0},
    {DV_DS_MAX_TEXT,          "MAX_TEXT",        OPTT_INTEGER, {},                         nullptr,  false, 0},
    {DV_DS_NULLSAFE_KEYS,     "NULLSAFE_KEYS",   OPTT_YESNO,   {},                         nullptr,  false, 0},
    {DV_DS_PARTITIONS,        "PARTITIONS",      OPTT_TEXT,    {},                         nullptr,  false, 0},
};
// clang-format on

template <int N>
constexpr bool in_order(const dv_row (&rows)[N]) {
    for (int i = 0; i < N; ++i)
        if (rows[i].number != i) return false;
    return true;
}
static_assert(sizeof k_libname_rows / sizeof k_libname_rows[0] == DV_LIB_COUNT && in_order(k_libname_rows));
static_assert(sizeof k_dataset_rows / sizeof k_dataset_rows[0] == DV_DS_COUNT && in_order(k_dataset_rows));

int32_t build_table(optpair* pair, const dv_row* rows, int count) {
    auto* table = static_cast<optentry*>(pool_alloc(pair->pool, int64_t{count} * int64_t{sizeof(optentry)}, POOL_ZERO));
    if (!table) return X_ENOMEM;
    for (int i = 0; i < count; ++i) {
        optentry& entry = table[i];
        const dv_row& row = rows[i];
        entry.name_count = row.name ? 1 : 0;
        entry.names[0] = row.name;
        entry.value_type = row.type;
        entry.flags = k_plain;
        for (const char* keyword : row.keywords)
            if (keyword) entry.keywords[entry.keyword_count++] = keyword;
        if (entry.keyword_count > 0) entry.flags |= OPTF_KEYWORDS;
        if (row.per_column) entry.flags |= OPTF_COLUMN_LIST;
    }
    pair->dravello_table = table;
    pair->dravello_count = count;
    return 0;
}

int32_t fill_text(counted_text* slot, host_pool* pool, const char* text) {
    const auto length = static_cast<int32_t>(std::strlen(text));
    auto* bytes = static_cast<char*>(pool_alloc(pool, length + 1, 0));
    if (!bytes) return X_ENOMEM;
    std::memcpy(bytes, text, static_cast<size_t>(length) + 1);
    slot->text = bytes;
    slot->length = length;
    slot->capacity = length + 1;
    slot->owner = pool;
    return 0;
}

int32_t apply_defaults(optpair* pair, const dv_row* rows, int count) {
    host_pool* pool = pair->pool;
    for (int i = 0; i < count; ++i) {
        optentry& entry = pair->dravello_table[i];
        if (entry.present) continue;
        auto* value = static_cast<optvalue*>(pool_alloc(pool, sizeof(optvalue), POOL_ZERO));
        if (!value) return X_ENOMEM;
        value->last = nullptr;
        entry.value = value;
        entry.default_mark = 1;
        const dv_row& row = rows[i];
        if (row.text_default) {
            // The defaults are plain words, the same in every encoding.
            if (fill_text(&value->value, pool, row.text_default) != 0 ||
                fill_text(&value->dbms_copy, pool, row.text_default) != 0)
                return X_ENOMEM;
            entry.present = 1;
        } else if (row.has_number_default) {
            value->value.length = value->dbms_copy.length = row.number_default;
            entry.present = 1;
        }
    }
    return 0;
}

}  // namespace

int32_t build_dravello_libname_opts(optpair* pair) { return build_table(pair, k_libname_rows, DV_LIB_COUNT); }
int32_t build_dravello_dataset_opts(optpair* pair) { return build_table(pair, k_dataset_rows, DV_DS_COUNT); }
int32_t dravello_libname_defaults(optpair* pair) { return apply_defaults(pair, k_libname_rows, DV_LIB_COUNT); }
int32_t dravello_dataset_defaults(optpair* pair) { return apply_defaults(pair, k_dataset_rows, DV_DS_COUNT); }
