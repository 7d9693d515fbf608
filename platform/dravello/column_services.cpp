// DRAVELLO's services around a read: the format attributes of a column,
// the report of a failed close step, and the note that a commit or
// rollback closed the connection's cursors.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "host/host_services.h"
#include "host/module_globals.h"
#include "platform/dravello/dravello_services.h"

namespace {

struct format_family {
    const char* name;
    int32_t format_class;
};

// The date, time and datetime formats of the host's catalog.
constexpr format_family k_families[] = {
    {"DATE", FORMAT_CLASS_DATE},         {"YYMMDD", FORMAT_CLASS_DATE},  {"YYMMDDN", FORMAT_CLASS_DATE},
    {"MMDDYY", FORMAT_CLASS_DATE},       {"DDMMYY", FORMAT_CLASS_DATE},  {"E8601DA", FORMAT_CLASS_DATE},
    {"TIME", FORMAT_CLASS_TIME},         {"TOD", FORMAT_CLASS_TIME},     {"E8601TM", FORMAT_CLASS_TIME},
    {"DATETIME", FORMAT_CLASS_DATETIME}, {"E8601DT", FORMAT_CLASS_DATETIME},
};

constexpr int32_t FORMAT_KIND_NUMERIC = 4;

}  // namespace

void eng_set_column_format(table_column* column) {
    if (!column) return;
    std::string_view name;
    if (column->format_name && column->format_name_length > 0)
        name = std::string_view(column->format_name, static_cast<size_t>(column->format_name_length));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    column->format_class = 0;
    for (const format_family& f : k_families)
        if (name.size() == std::strlen(f.name) && strncasecmp(name.data(), f.name, name.size()) == 0)
            column->format_class = f.format_class;
    column->format_kind = column->host_kind == HOST_KIND_NUMERIC && column->format_class == 0 && column->format_width > 0
                              ? FORMAT_KIND_NUMERIC
                              : 0;
}

void eng_close_error(dbms_vector* /*vector*/, void* /*error_report*/, dbms_error_block* block, int32_t status) {
    const host_vector* hv = module_host();
    if (!hv) return;
    const int length = block ? std::max(0, std::min(block->msg_length, ERRBLOCK_MSG_BYTES)) : 0;
    host_call<svc::log_printf>(hv, "ERROR: Closing the table failed (status 0x%.8x): %.*s",
                               static_cast<uint64_t>(static_cast<uint32_t>(status)), length,
                               block ? block->msg_text : "");
}
