#include "engine/core/quote_char_check.h"

#include <cstring>
#include <string_view>

#include "engine/core/option_lookup.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "records/driver_records.h"
#include "records/option_names.h"

int32_t check_quote_char(const conn_block* conn, const dbms_info* info) {
    const char* text = nullptr;
    int32_t length = 0;
    if (!option_text(option_entry(&conn->libname_opts, LIB_QUOTE_CHAR), &text, &length) || length <= 0) return 0;
    const std::string_view given(text, static_cast<size_t>(length));
    const std::string_view quote = info ? std::string_view(info->identifier_quote_char,
                                                           strnlen(info->identifier_quote_char,
                                                                   sizeof info->identifier_quote_char))
                                        : std::string_view();
    if (given == quote) return 0;
    host_call<svc::set_msg_params>(module_host(), 2, given.data(), static_cast<int32_t>(given.size()),
                                   quote.data(), static_cast<int32_t>(quote.size()));
    return DBU_QUOTE_CHAR_REFUSED;
}
