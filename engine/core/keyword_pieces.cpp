/*
 * Transcodes the engine's SQL keyword pieces in KEYWORD_TRANSCODE_ORDER, from the host's built-in
 * text encoding into the DBMS encoding. Each piece is written into its own buffer and length
 * inside the engine_ctx of SLOT_ENG_PRIVATE.
 */
#include "engine/core/keyword_pieces.h"

#include <cstring>

#include "records/driver_records.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

int32_t build_keyword_pieces(dbms_vector* vector) {
    const host_vector* hv = module_host();
    auto* ctx = static_cast<engine_ctx*>(vector->slot(SLOT_ENG_PRIVATE));
    const int32_t to = eng_dbms_encoding(vector);
    const bool may_stand = hv->locale && hv->locale->let_stand != 0;
    for (int i : KEYWORD_TRANSCODE_ORDER) {
        const keyword_piece_source& source = KEYWORD_PIECE_SOURCES[i];
        const auto source_length = static_cast<int32_t>(std::strlen(source.text));
        char* text = keyword_piece_text(ctx, i);
        int32_t* length = keyword_piece_length(ctx, i);
        *length = source.capacity;
        int32_t status = 0;
        const int32_t rc = host_call<svc::transcode>(hv, source.text, source_length, hv->builtin_text_encoding, text,
                                                     length, to, &status);
        if (rc == 0) continue;
        if (!may_stand || rc == X_ENOMEM) return DBU_NOTRANSCODE;
        // As a fallback, the source bytes are copied untranscoded and the length is reset to
        // theirs.
        std::memcpy(text, source.text, static_cast<size_t>(source_length));
        *length = source_length;
    }
    return 0;
}
