// DRAVELLO's services of the read and write roads that this stand-in does
// not provide (yet): each slot holds a trap that names the service and
// stops the process. A service that is provided is stored over its trap.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/dravello/dravello_entry.h"

namespace {

struct road_service {
    int slot;
    const char* name;
};

constexpr road_service k_road_services[] = {
    {SLOT_ENG_ERROR_HOOK, "eng_error_hook"},
    {SLOT_ENG_CTX_NEW, "eng_ctx_new"},
    {SLOT_ENG_CTX_PREPARE, "eng_ctx_prepare"},
    {SLOT_ENG_CTX_DESCRIBE, "eng_ctx_describe"},
    {SLOT_ENG_CTX_CLOSE, "eng_ctx_close"},
    {SLOT_ENG_CTX_RELEASE, "eng_ctx_release"},
    {SLOT_ENG_CTX_FREE, "eng_ctx_free"},
    {SLOT_ENG_APPEND_CREATE_OPTS, "eng_append_create_opts"},
    {SLOT_ENG_SET_OPTION_TEXT, "eng_set_option_text"},
    {SLOT_ENG_EXPR_COLUMN, "eng_expr_column"},
    {SLOT_ENG_EXPR_PUT, "eng_expr_put"},
    {SLOT_ENG_NUMBER_TO_TEXT, "eng_number_to_text"},
    {SLOT_ENG_CHAR_LENGTH, "eng_char_length"},
};
constexpr int k_count = static_cast<int>(sizeof k_road_services / sizeof k_road_services[0]);

template <int I>
[[noreturn]] void trap() {
    std::fprintf(stderr, "stand-in DRAVELLO: service %s (slot %d) not provided\n", k_road_services[I].name,
                 k_road_services[I].slot);
    std::fflush(stderr);
    std::abort();
}

template <int... I>
void put_all(dbms_vector* vector, std::integer_sequence<int, I...>) {
    ((vector->set_slot(k_road_services[I].slot, reinterpret_cast<const void*>(&trap<I>))), ...);
}

}  // namespace

void put_unprovided_road_services(dbms_vector* vector) { put_all(vector, std::make_integer_sequence<int, k_count>()); }
