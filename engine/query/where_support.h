// What the pass-down writers share: the append of SQL pieces, the value
// texts transcoded into the DBMS encoding, and the table description of
// the open that column numbers count in.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/dravello.h"
#include "host/passdown.h"

struct passdown_writer {
    sql_buffer* sql;
    eng_sqlbuf_append_fn append;
    int32_t put(const char* text, int32_t length) const { return append(text, length, sql); }
    int32_t put(std::string_view text) const { return put(text.data(), static_cast<int32_t>(text.size())); }
    int32_t put(const eng_keyword& k) const { return append(k.text, k.length, sql); }
    template <typename Piece>
    int32_t put(const Piece& k) const { return append(k.text, k.length, sql); }
};

// The session-encoded text in the DBMS encoding: 0; the text unchanged when
// it cannot be transcoded and the host lets it stand (never after running
// out of memory); else DBU_NOTRANSCODE.
int32_t where_transcode(const dbms_vector* vector, const char* text, int32_t length, char* out, int32_t capacity,
                        int32_t* out_length);

// The requested-column description of the open when DRAVELLO set one, else its full one.
const table_desc* where_table_of(const stmt_ctx* ctx);
