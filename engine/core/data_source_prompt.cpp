// The data-source prompt: list and sort the data sources, define the three
// fields, show the dialog, store the answers, free everything.
#include "engine/core/data_source_prompt.h"

#include <cstring>
#include <utility>

#include "engine/core/fixed_answer_ops.h"
#include "records/option_names.h"
#include "engine/text/text_padded.h"
#include "host/dravello_prompt.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"
#include "odbclayer/odbc_vector.h"

namespace {

constexpr int32_t k_msgset_odbc = 591;
constexpr int32_t k_msgset_dialog = 578;
constexpr int32_t k_listing_name_bytes = 33;
constexpr int32_t k_fetch_first = 2;  // SQL_FETCH_FIRST
constexpr int32_t k_fetch_next = 1;   // SQL_FETCH_NEXT

bool odbc_ok(int32_t rc) { return rc == 0 || rc == 1; }

// A catalog text in its own buffer, terminated within it.
struct message_text {
    char text[PROMPT_TEXT_BYTES];
    int32_t length = 0;

    // A negative result becomes an empty text. A result that would fill the buffer is cut to one
    // byte less, so the terminator always fits.
    void fetch(const host_vector* hv, int32_t set, int32_t number) {
        const int32_t n = host_call<svc::msg_text_to_buffer>(hv, text, PROMPT_TEXT_BYTES, set, number);
        length = n < 0 ? 0 : n < PROMPT_TEXT_BYTES ? n : PROMPT_TEXT_BYTES - 1;
        text[length] = 0;
    }
};

// The sorted data-source names: one block of names without terminators and
// one entry per name, both from the connection's pool.
struct source_list {
    host_pool* pool = nullptr;
    char* names = nullptr;
    int64_t names_bytes = 0;
    prompt_choice* entries = nullptr;
    int32_t entry_bytes = 0;
    int32_t count = 0;

    // Runs on every return from prompt_data_source.
    ~source_list() {
        pool_free(pool, names, names_bytes);
        pool_free(pool, entries, entry_bytes);
    }
};

// Counts the names and the bytes they need, each with room for the
// terminator the driver manager writes behind it.
void count_sources(const host_vector* hv, void* henv, diag_record* diag, int32_t* count, int64_t* bytes) {
    char name[k_listing_name_bytes];
    char description[k_listing_name_bytes];
    int16_t name_length = 0;
    int16_t description_length = 0;
    int32_t direction = k_fetch_first;
    // The count is capped so that count * sizeof(prompt_choice), computed later as int32, cannot
    // overflow.
    while (*count < INT32_MAX / static_cast<int32_t>(sizeof(prompt_choice)) &&
           odbc_ok(odbc_call<ov_datasources_fn>(hv, OV_SQLDATASOURCES, henv, direction, name, k_listing_name_bytes,
                                                &name_length, description, k_listing_name_bytes,
                                                &description_length, diag))) {
        direction = k_fetch_next;
        ++*count;
        *bytes += (name_length > 0 ? name_length : 0) + 1;
    }
}

// Reads the names again straight into the block; a name the block no
// longer holds whole (the list changed since it was counted) ends the list.
void read_sources(const host_vector* hv, void* henv, diag_record* diag, int32_t counted, source_list* list) {
    char description[k_listing_name_bytes];
    int16_t description_length = 0;
    int64_t used = 0;
    int32_t direction = k_fetch_first;
    // Each name is written where the last one's terminator stood, because used advances by the
    // length alone. The +1 per name from counting leaves room for the final terminator. For
    // example, "abc" and "de" give 7 bytes: "abc" at 0, then "de" at 3, with used ending at 5.
    while (list->count < counted && used < list->names_bytes) {
        const int64_t room = list->names_bytes - used;
        // The driver takes its buffer length as a 16-bit value.
        const int32_t capacity = room > INT16_MAX ? INT16_MAX : static_cast<int32_t>(room);
        int16_t name_length = 0;
        const int32_t rc = odbc_call<ov_datasources_fn>(hv, OV_SQLDATASOURCES, henv, direction, list->names + used,
                                                        capacity, &name_length, description, k_listing_name_bytes,
                                                        &description_length, diag);
        if (!odbc_ok(rc)) break;
        direction = k_fetch_next;
        const int32_t length = name_length < 0 ? 0 : name_length;
        // A reported length that does not fit the buffer means the name was cut.
        if (length > capacity - 1) break;
        list->entries[list->count++] = {list->names + used, length, 0};
        used += length;
    }
}

// An exchange sort, quadratic in the count, using a case-blind padded comparison. A later entry
// that sorts before the current one swaps into its place.
void sort_sources(source_list* list) {
    for (int32_t k = 0; k < list->count; ++k)
        for (int32_t l = k + 1; l < list->count; ++l) {
            prompt_choice& a = list->entries[k];
            prompt_choice& b = list->entries[l];
            if (text_compare_padded_nocase(b.text, b.length, a.text, a.length, 0) < 0) std::swap(a, b);
        }
}

// The data sources the driver manager knows, sorted. No environment, or a
// listing that fails at once, gives an empty list; only a failed allocation
// is an error.
int32_t list_sources(conn_block* conn, source_list* list) {
    const host_vector* hv = module_host();
    diag_record diag;
    std::memset(&diag, 0, sizeof diag);
    void* henv = nullptr;
    // Without an environment there is nothing to list: the list stays empty and the prompt still
    // runs.
    if (odbc_call<ov_allochandle_env_fn>(hv, OV_SQLALLOCHANDLE_ENV, &henv, &diag) != 0) return 0;

    int32_t counted = 0;
    int64_t bytes = 0;
    count_sources(hv, henv, &diag, &counted, &bytes);
    int32_t rc = 0;
    // With no sources, no blocks are taken and the pool stays unset.
    if (counted > 0) {
        list->pool = conn->pool;
        list->names = static_cast<char*>(pool_alloc(conn->pool, bytes, POOL_ZERO));
        // names_bytes is set only when the allocation succeeds, so the destructor frees only the
        // size actually taken.
        if (list->names) list->names_bytes = bytes;
        list->entry_bytes = counted * static_cast<int32_t>(sizeof(prompt_choice));
        list->entries = static_cast<prompt_choice*>(pool_alloc(conn->pool, list->entry_bytes, POOL_ZERO));
        if (!list->names || !list->entries) rc = X_ENOMEM;
    }
    if (rc == 0 && counted > 0) {
        read_sources(hv, henv, &diag, counted, list);
        sort_sources(list);
    }
    // The environment is freed on every path after it is allocated, including X_ENOMEM.
    odbc_call<ov_freehandle_env_fn>(hv, OV_SQLFREEHANDLE_ENV, henv, &diag);
    return rc;
}

// The prompt record and the answer buffers DRAVELLO put into its fields.
struct prompt_block {
    host_pool* pool = nullptr;
    prompt_record* record = nullptr;

    // A field's original is freed without a size, and its value with the capacity the field
    // records.
    ~prompt_block() {
        if (!record) return;
        for (prompt_field& f : record->field) {
            pool_free(pool, f.value, f.value_capacity);
            pool_free(pool, f.original, -1, POOL_FREE_UNSIZED);
        }
        pool_free(pool, record, sizeof(prompt_record));
    }
};

struct field_texts {
    message_text label;
    message_text help;
};

// block is the field's index in the prompt record; entry is the option it reads and writes.
struct field_plan {
    int32_t block;
    int32_t entry;
    int32_t label_set, label_number, help_set, help_number;
};

// Defined in this order: user name, password, data source.
constexpr field_plan k_fields[PROMPT_FIELD_COUNT] = {
    {1, LIB_UID, k_msgset_odbc, 202, k_msgset_dialog, 60},
    {2, LIB_PWD, k_msgset_dialog, 61, k_msgset_dialog, 62},
    {0, LIB_DB, k_msgset_odbc, 204, k_msgset_odbc, 205},
};

int32_t define_fields(conn_block* conn, prompt_record* record, const source_list& list,
                      field_texts (&texts)[PROMPT_FIELD_COUNT]) {
    const host_vector* hv = module_host();
    const auto define = conn->vector->op<eng_prompt_field_fn>(SLOT_ENG_PROMPT_FIELD);
    if (!define) return X_ENOSUP;
    int32_t rc = 0;
    // Definition stops at the first field whose define call fails.
    for (int32_t i = 0; rc == 0 && i < PROMPT_FIELD_COUNT; ++i) {
        const field_plan& plan = k_fields[i];
        field_texts& t = texts[i];
        t.label.fetch(hv, plan.label_set, plan.label_number);
        t.help.fetch(hv, plan.help_set, plan.help_number);
        prompt_field& f = record->field[plan.block];
        // Labels and help point into texts, which must outlive the dialog; prompt_data_source owns
        // them.
        f.label = t.label.text;
        f.label_length = t.label.length;
        f.kind = PROMPT_KIND_TEXT;
        f.help = t.help.text;
        f.help_length = t.help.length;
        if (plan.entry == LIB_PWD) f.echo = '*';
        // Data sources are offered as choices only when some were listed; otherwise the field is
        // free text.
        if (plan.entry == LIB_DB && list.count > 0) {
            f.kind = PROMPT_KIND_CHOICE;
            f.choices = list.entries;
            f.choice_count = list.count;
        }
        rc = define(record, plan.block, &conn->libname_opts, plan.entry, conn->pool);
    }
    return rc;
}

int32_t show_and_read(conn_block* conn, prompt_title* title, prompt_record* record) {
    const auto show = conn->vector->op<eng_prompt_show_fn>(SLOT_ENG_PROMPT_SHOW);
    const auto read = conn->vector->op<eng_prompt_read_fn>(SLOT_ENG_PROMPT_READ);
    if (!show || !read) return X_ENOSUP;
    // Cancel becomes DBU_PROMPT_CANCELLED, and any other unconfirmed answer is returned unchanged.
    // No answer is read unless the dialog was confirmed.
    const int32_t answer = show(conn->pool, &dunoop, title, record, PROMPT_FIELD_COUNT);
    if (answer == PROMPT_CANCELLED) return DBU_PROMPT_CANCELLED;
    if (answer != PROMPT_CONFIRMED) return answer;
    optpair* options = &conn->libname_opts;
    // The user-name read's result is not checked directly; it goes to the password read as its
    // last argument. The data source is read only when the password read returns 0.
    const int32_t user = read(record, 1, options, LIB_UID, conn->vector, 0);
    int32_t rc = read(record, 2, options, LIB_PWD, conn->vector, user);
    if (rc == 0) rc = read(record, 0, options, LIB_DB, conn->vector, 0);
    return rc;
}

}  // namespace

int32_t prompt_data_source(conn_block* conn) {
    if (!conn || !conn->pool || !conn->vector || !conn->libname_opts.driver_table) return HOST_EBADARG;
    const host_vector* hv = module_host();

    prompt_title title;
    std::memset(&title, 0, sizeof title);
    message_text title_text;
    title_text.fetch(hv, k_msgset_odbc, 201);
    // The copy includes the terminator.
    std::memcpy(title.text, title_text.text, static_cast<size_t>(title_text.length) + 1);

    // Destructors run in reverse order of declaration, so the prompt record is freed before the
    // list whose entries it points at.
    source_list list;
    prompt_block prompt;
    field_texts texts[PROMPT_FIELD_COUNT];
    int32_t rc = list_sources(conn, &list);
    if (rc == 0) {
        prompt.pool = conn->pool;
        // Zeroed, so the destructor finds null buffers in fields the define calls never filled.
        prompt.record = static_cast<prompt_record*>(pool_alloc(conn->pool, sizeof(prompt_record), POOL_ZERO));
        if (!prompt.record) rc = X_ENOMEM;
    }
    if (rc == 0) rc = define_fields(conn, prompt.record, list, texts);
    if (rc == 0) rc = show_and_read(conn, &title, prompt.record);
    // Every path returns through the destructors, which free the list and the prompt blocks.
    return rc;
}
