#include "odbclayer/diag_capture.h"

#include <algorithm>
#include <cstring>

#include "host/encodings.h"
#include "host/module_globals.h"

namespace {

// What differs between the two captures.
struct narrow_form {
    using unit = SQLCHAR;
    using source = diag_source;
    static constexpr int message_buffer = DIAG_NARROW_MESSAGE_BUFFER;
    static constexpr bool keeps_table = true;
};
struct wide_form {
    using unit = SQLWCHAR;
    using source = diag_source_w;
    static constexpr int message_buffer = DIAG_WIDE_MESSAGE_BUFFER;
    static constexpr bool keeps_table = false;
};

// Enters the diagnostic into the table of distinct native errors. True when
// its native error is already there: the diagnostic is then dropped.
bool repeats_known_error(diag_record* r, int32_t native, const SQLCHAR* sqlstate, const SQLCHAR* message,
                         int32_t length) {
    for (int i = 0; i < DIAG_MAX_ENTRIES; ++i) {
        diag_entry& e = r->entries[i];
        if (e.native_error == 0) {
            e.native_error = native;
            std::memcpy(e.sqlstate, sqlstate, 5);
            e.count = 1;
            ++r->entries_used;
            // The first diagnostic's text is in the joined text already.
            if (i > 0) {
                std::memcpy(e.msg_text, message, static_cast<size_t>(length));
                e.msg_length = length;
            }
            return false;
        }
        if (e.native_error == native) {
            ++e.count;
            return true;
        }
    }
    return false;  // table full: the diagnostic is taken but not recorded
}

// The message length the driver reports, but never past the terminator it
// wrote: psqlODBC's wide answer counts the UTF-8 bytes of a non-ASCII
// message, one unit per extra byte too many.
template <typename Unit>
int32_t taken_length(const Unit* message, SQLSMALLINT reported, int buffer_units) {
    const int32_t limit = std::clamp<int32_t>(reported, 0, buffer_units - 1);
    int32_t n = 0;
    while (n < limit && message[n] != 0) ++n;
    return n;
}

template <typename Unit>
void replace_line_breaks(Unit* message, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        if (message[i] == 10 || message[i] == 13) message[i] = ' ';
}

template <typename Unit>
void put_units(Unit* dst, const char* src, int64_t count) {
    for (int64_t i = 0; i < count; ++i) dst[i] = static_cast<unsigned char>(src[i]);
}

// The units of a text cut to n that end on a whole character: no UTF-8
// sequence and no UTF-16 pair is split.
int64_t whole_units(const SQLCHAR* text, int64_t length, int64_t n) {
    return whole_utf8_prefix(reinterpret_cast<const char*>(text), length, n);
}
int64_t whole_units(const SQLWCHAR* text, int64_t length, int64_t n) {
    if (n >= length || n <= 0) return n;
    return text[n] >= 0xDC00 && text[n] <= 0xDFFF ? n - 1 : n;
}

void reset_table(diag_record* r) {
    r->native_error = 0;
    std::memset(r->sqlstate, 0, sizeof r->sqlstate);
    std::memset(r->entries, 0, sizeof r->entries);
    r->entries_used = 0;
}

template <typename Form>
int32_t capture(typename Form::source source, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int64_t limit, diag_record* r) {
    using unit = typename Form::unit;
    if (!r || !r->msg_text || !r->msg_length) return 0;
    unit* text = static_cast<unit*>(r->msg_text);
    // A buffer without room for the terminator cannot take any text.
    if (limit < 1) {
        *r->msg_length = 0;
        return 0;
    }

    const bool keep_line_breaks = host_session_multibyte(module_host());
    int64_t length = 0;
    int64_t written = 0;  // characters in the text, separators included
    bool first = true;
    uint32_t taken = 0;
    text[0] = 0;
    *r->msg_length = 0;

    const struct {
        SQLSMALLINT type;
        SQLHANDLE handle;
    } handles[] = {{SQL_HANDLE_STMT, stmt}, {SQL_HANDLE_DBC, dbc}, {SQL_HANDLE_ENV, env}};

    unit sqlstate[6];
    unit message[Form::message_buffer];
    bool limit_reached = false;
    for (const auto& h : handles) {
        if (!h.handle) continue;
        for (int record = 1; record <= INT16_MAX && !limit_reached; ++record) {
            SQLINTEGER native = 0;
            SQLSMALLINT message_length = 0;
            std::fill_n(sqlstate, 6, unit{0});
            // SQL_SUCCESS_WITH_INFO: the message did not fit; it is not taken
            // and this handle is read no further.
            if (source(h.type, h.handle, static_cast<SQLSMALLINT>(record), sqlstate, &native, message,
                       Form::message_buffer, &message_length) != SQL_SUCCESS)
                break;
            const int32_t n_message = taken_length(message, message_length, Form::message_buffer);

            if constexpr (Form::keeps_table) {
                if (native == 0) native = DIAG_NATIVE_ZERO;
                if (repeats_known_error(r, native, sqlstate, message, n_message)) continue;
            }
            if (!keep_line_breaks) replace_line_breaks(message, n_message);

            if (first) {
                first = false;
                if constexpr (Form::keeps_table) {
                    r->native_error = native;
                } else {
                    r->native_error = native == 0 ? -1 : native;
                }
                for (int i = 0; i < 5; ++i) r->sqlstate[i] = static_cast<char>(sqlstate[i] & 0xFF);
                r->sqlstate[5] = 0;
            } else if (written < limit - 3) {
                put_units(text + written, " : ", 3);
                written += 3;
                length += 3;
                text[written] = 0;
            } else {
                written = limit - 1;  // full: nothing more is appended
            }

            int64_t n = n_message;
            if (written + n + 1 >= limit) n = whole_units(message, n_message, limit - written - 1);
            if (n > 0) {
                std::memcpy(text + written, message, static_cast<size_t>(n) * sizeof(unit));
                written += n;
                length += n;
                text[written] = 0;
            }

            ++taken;
            if (taken == r->record_limit) limit_reached = true;
        }
        if (limit_reached) break;
    }

    if (length == 0) {
        length = std::min<int64_t>(DIAG_NO_MESSAGE_LENGTH, limit - 1);
        put_units(text, DIAG_NO_MESSAGE, length);
        text[length] = 0;
    }
    // The length counts the terminator, except when the text filled the buffer.
    if (length != limit - 1) ++length;
    *r->msg_length = static_cast<int32_t>(length);
    return 0;
}

}  // namespace

void diag_reset(diag_record* r) {
    if (!r) return;
    reset_table(r);
    if (r->msg_text) std::memset(r->msg_text, 0, sizeof(SQLWCHAR));
    if (r->msg_length) *r->msg_length = 0;
}

void diag_put_own(diag_record* r, const char* sqlstate, const char* text) {
    if (!r) return;
    reset_table(r);
    std::strncpy(r->sqlstate, sqlstate, 5);
    r->sqlstate[5] = 0;
    r->native_error = DIAG_NATIVE_ZERO;  // no native error: none is shown
    if (!r->msg_text || !r->msg_length) return;
    const auto* bytes = reinterpret_cast<const SQLCHAR*>(text);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    const int64_t n = whole_units(bytes, length, std::min<int64_t>(length, DIAG_TEXT_LIMIT - 1));
    std::memcpy(r->msg_text, text, static_cast<size_t>(n));
    static_cast<char*>(r->msg_text)[n] = 0;
    *r->msg_length = static_cast<int32_t>(n);
}

int32_t collect_diag_from(diag_source source, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int64_t limit,
                          diag_record* diag) {
    return capture<narrow_form>(source, env, dbc, stmt, limit, diag);
}

int32_t collect_diag_w_from(diag_source_w source, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int64_t limit,
                            diag_record* diag) {
    return capture<wide_form>(source, env, dbc, stmt, limit, diag);
}

int32_t collect_diag(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int64_t limit, diag_record* diag) {
    return collect_diag_from(&SQLGetDiagRec, env, dbc, stmt, limit, diag);
}

int32_t collect_diag_w(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int64_t limit, diag_record* diag) {
    return collect_diag_w_from(&SQLGetDiagRecW, env, dbc, stmt, limit, diag);
}

int32_t collect_diag_service(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int32_t limit, diag_record* diag) {
    return static_cast<int16_t>(collect_diag(env, dbc, stmt, static_cast<int64_t>(limit), diag));
}
