/*
 * Supplies the describe fixture's helpers. column builds a col_desc the way a driver reports one.
 * SetUp puts two recorders into the host vector's column-format and cursors-closed slots, and both
 * log into one shared list that SetUp clears for each test. open_with links the described
 * col_list, the SQL text and a fresh table description to the open's stmt_ctx. describe_table then
 * runs dualloccols, dudesc and dumaptypes in that order and stops at the first nonzero status.
 */
#include "tests/engine/describe_fixture.h"

#include <cstring>

#include "engine/query/table_describe.h"
#include "platform/host/standin.h"

namespace describe_test {

namespace {

// The recorders are plain function pointers placed in host slots, so they can only log through
// this namespace-scope list.
std::vector<std::string> g_calls;

void record_format(table_column* t) {
    // A length of zero or less gives an empty name instead of reading the pointer.
    std::string name(t->format_name, static_cast<size_t>(t->format_name_length > 0 ? t->format_name_length : 0));
    g_calls.push_back("format " + name + " " + std::to_string(t->format_width) + "." +
                      std::to_string(t->format_decimals));
}
int32_t record_cursors_closed(stmt_ctx*, int32_t) {
    g_calls.push_back("cursors closed");
    return 0;
}

}  // namespace

col_desc column(const std::string& name, int16_t sql_type, uint64_t size, int64_t octets, int16_t digits,
                int16_t nullable, int64_t money) {
    col_desc d{};
    std::memcpy(d.name, name.data(), name.size());
    d.name_length = static_cast<int16_t>(name.size());
    d.sql_type = sql_type;
    d.column_size = size;
    d.octet_length = octets;
    d.decimal_digits = digits;
    d.nullable = nullable;
    d.money = money;
    return d;
}

std::vector<std::string>& dravello_calls() { return g_calls; }

void describe_host::SetUp() {
    settings_host::SetUp();
    g_calls.clear();
    vector_->set_slot(SLOT_ENG_SET_COLUMN_FORMAT, reinterpret_cast<const void*>(&record_format));
    vector_->set_slot(SLOT_ENG_CURSORS_CLOSED, reinterpret_cast<const void*>(&record_cursors_closed));
    // The table is pointed back at this fixture's own column storage before any open uses it.
    table.columns = columns_.data();
}

void describe_host::open_with(const std::string& libname, const std::string& dataset,
                              const std::vector<col_desc>& columns, const std::string& sql) {
    ASSERT_NO_FATAL_FAILURE(open(libname, dataset));
    ASSERT_LE(columns.size(), static_cast<size_t>(MAX_COLUMNS));
    // Resetting the columns and the table lets a test call open_with again, after release_all, and
    // begin from zeroed records.
    columns_.assign(MAX_COLUMNS, table_column{});
    table = table_desc{};
    table.columns = columns_.data();
    // The list, the first statement and the SQL pointers all refer to these members, which must
    // stay unchanged while the describe reads them.
    entries = columns;
    list.count = static_cast<int32_t>(entries.size());
    list.entries = entries.data();
    first.columns = &list;
    sql_text = sql;
    first.sql.text = sql_text.data();
    first.sql.length = static_cast<int32_t>(sql_text.size());
    // Both counts start as the full described count. Tests lower visible_count afterwards to make
    // trailing columns hidden.
    table.described_count = table.visible_count = list.count;
    ctx->table = &table;
    ctx->open_flags = OPEN_INPUT;
}

int32_t describe_host::describe_table() {
    int32_t rc = dualloccols(ctx);
    if (rc == 0) rc = dudesc(ctx);
    if (rc == 0) rc = dumaptypes(ctx);
    return rc;
}

std::string describe_host::format_of(int i) {
    const table_column& t = col(i);
    if (!t.format_name) return "";
    // A format name is read as an eight-byte field padded with blanks, and the trailing blanks are
    // trimmed.
    std::string name(t.format_name, 8);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace describe_test
