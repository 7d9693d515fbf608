// Transcoders of the stand-in host (iconv underneath), for the toolkit.
#pragma once
#include <cstdint>

#include "host/host_objects.h"

namespace standin::detail {

// The iconv name of a host encoding number, or null for one the host does
// not know.
const char* encoding_name(int32_t encoding);

// A converter between two host encodings; null when either is unknown.
host_transcoder* transcoder_new(int32_t from_enc, int32_t to_enc);
int64_t transcoders_live();

// A converter that the toolkit keeps for its users (not counted as handed
// out; its release operation refuses); freed by transcoder_kept_free.
host_transcoder* transcoder_new_kept(int32_t from_enc, int32_t to_enc);
void transcoder_kept_free(host_transcoder* tc);

}  // namespace standin::detail
