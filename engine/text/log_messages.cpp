// Message objects to the log. UTF-16 texts go out in chunks converted into
// the log's encoding, byte texts in pieces; a chunk never ends inside a
// surrogate pair and a piece never inside a UTF-8 character. The text is
// always an argument of "%s", never a format.
#include "engine/text/log_messages.h"

#include <cstring>

#include "engine/core/fixed_answer_ops.h"
#include "host/encodings.h"
#include "host/host_services.h"
#include "host/host_toolkit.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

constexpr int DIRECTIVE_BYTES = 3;  // "%1z", "%2z", "%3z"
// Four bytes hold any UTF-16 unit in any encoding the log may use (UTF-8
// takes at most three for one unit, four for a surrogate pair).
constexpr int64_t MAX_BYTES_PER_UNIT = 4;
constexpr int64_t AREA_BYTES = DIRECTIVE_BYTES + LOG_CHUNK_UNITS * MAX_BYTES_PER_UNIT + 4;
constexpr char k_marker[8] = {5, 5, 5, 5, 5, 5, 5, 5};

bool high_surrogate(uint16_t u) { return u >= 0xD800 && u < 0xDC00; }

// One write of a NUL-terminated text, with the class directive in front
// when there is one (directive points at the three bytes before text).
void write_text(const msg_visitor* v, const char* directive, const char* text, int64_t length) {
    const host_vector* hv = module_host();
    const char* start = directive ? directive : text;
    const int64_t total = (directive ? DIRECTIVE_BYTES : 0) + length;
    if ((v->flags & MSGV_MARKED) && total >= 8 && std::memcmp(start + total - 8, k_marker, 8) == 0) {
        host_call<svc::stream_write_marked>(hv, v->stream, start, total);
        return;
    }
    char format[DIRECTIVE_BYTES + 3] = "%s";
    if (directive) {
        std::memcpy(format, directive, DIRECTIVE_BYTES);
        std::memcpy(format + DIRECTIVE_BYTES, "%s", 3);
    }
    if (v->flags & MSGV_PRINTF_ALT) host_call<svc::stream_printf_alt>(hv, v->stream, static_cast<const char*>(format), text);
    else host_call<svc::stream_printf>(hv, v->stream, static_cast<const char*>(format), text);
}

const char* class_directive(int32_t cls) { return cls == 2 ? "%3z" : cls == 3 ? "%2z" : "%1z"; }

bool utf8_session() {
    const host_vector* hv = module_host();
    return hv && hv->locale && hv->locale->session_encoding == ENC_UTF8;
}

}  // namespace

int32_t log_put_message_text16(msg_visitor* visitor, const uint16_t* text16, int64_t units, int32_t cls) {
    const char* directive = nullptr;
    if ((visitor->flags & MSGV_CLASS_DIRECTIVE) && cls != 0 && cls != 1) {
        // The host's directive replaces the text's own class prefix.
        for (int64_t i = 0; i < units; ++i)
            if (text16[i] == u':') {
                text16 += i + 1;
                units -= i + 1;
                if (units > 0 && text16[0] == u' ') {
                    ++text16;
                    --units;
                }
                break;
            }
        directive = class_directive(cls);
        if (units <= 0) return 0;
    }
    char area[AREA_BYTES];
    if (directive) std::memcpy(area, directive, DIRECTIVE_BYTES);
    char* chunk_out = area + DIRECTIVE_BYTES;
    while (units > 0) {
        int64_t n = units < LOG_CHUNK_UNITS ? units : LOG_CHUNK_UNITS;
        if (n < units && n > 1 && high_surrogate(text16[n - 1])) --n;  // the pair goes out whole in the next chunk
        int64_t bytes = 0;
        host_transcoder* tc = visitor->transcoder;
        if (!tc || tc->ops->convert(tc, text16, n * 2, chunk_out, n * MAX_BYTES_PER_UNIT, &bytes, nullptr) != 0) {
            for (int64_t i = 0; i < n; ++i) chunk_out[i] = static_cast<char>(text16[i] & 0xFF);
            bytes = n;
        }
        std::memset(chunk_out + bytes, 0, 4);
        write_text(visitor, directive ? area : nullptr, chunk_out, bytes);
        text16 += n;
        units -= n;
    }
    return 0;
}

int32_t log_put_message_text(msg_visitor* visitor, const char* bytes, int64_t length) {
    const bool whole_characters = utf8_session();
    char piece[LOG_PIECE_BYTES + 1];
    while (length > 0) {
        int64_t n = length < LOG_PIECE_BYTES ? length : LOG_PIECE_BYTES;
        if (whole_characters && n < length) {
            // Back to the first byte of the character the cut falls into.
            int64_t cut = n;
            while (cut > n - 4 && cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
            if (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) != 0x80) n = cut;
        }
        std::memcpy(piece, bytes, static_cast<size_t>(n));
        piece[n] = 0;
        write_text(visitor, nullptr, piece, n);
        bytes += n;
        length -= n;
    }
    return 0;
}

int32_t log_put_message_object(void* stream, host_message_object* mo, uint32_t flags) {
    if (!mo->ops->holds_anything(mo)) return 0;
    host_toolkit* tk = module_state().toolkit;
    static const char16_t k_option[] = u"QXNLS.PLX_SESSION_CEI";
    static_assert(sizeof k_option / 2 - 1 == 21);
    int64_t encoding = 0;
    int64_t value_bytes = sizeof encoding;
    if (tk->ops->option_get(tk, reinterpret_cast<const uint16_t*>(k_option), 21, 3, &encoding, &value_bytes) != 0 ||
        value_bytes != sizeof encoding)
        encoding = tk->ops->nls_default_session_encoding(tk);
    host_transcoder* tc = tk->ops->nls_create_transcoder(tk, ENC_UTF16, static_cast<int32_t>(encoding));

    msg_visitor visitor{};
    visitor.tag = MSG_VISITOR_TAG;
    visitor.noop_a = &dunoop;
    visitor.noop_b = &dunoop;
    visitor.put_text = &log_put_message_text;
    visitor.put_text16 = &log_put_message_text16;
    visitor.stream = stream;
    visitor.transcoder = tc;
    visitor.flags = flags;
    int32_t rc = mo->ops->visit(mo, &visitor, MSG_VISIT_ALL);
    if (rc == 0) {
        mo->ops->reset(mo);
        mo->ops->visit(mo, nullptr, MSG_VISIT_ALL);
    } else {
        rc = X_ABORT;
    }
    if (tc) tc->ops->release(tc);
    return rc;
}
