// DRAVELLO's transcoding of one column value through a transcoder the
// driver hands over. The destination may be the source itself: the source
// is copied first.
#include <vector>

#include "host/host_objects.h"
#include "host/status_codes.h"
#include "platform/dravello/dravello_services.h"

int32_t eng_transcode_value(stmt_ctx* /*ctx*/, table_column* /*column*/, int32_t /*zero*/, host_transcoder* tc,
                            const void* source, int32_t source_length, void* destination, int32_t capacity,
                            int32_t* result_length) {
    if (!tc || !result_length || source_length < 0 || capacity < 0 || (source_length > 0 && !source) ||
        (capacity > 0 && !destination))
        return HOST_EBADARG;
    *result_length = 0;
    if (source_length == 0) return 0;
    const auto* from = static_cast<const char*>(source);
    const std::vector<char> copy(from, from + source_length);
    int64_t written = 0;
    transcode_status status{};
    const int32_t rc = tc->ops->convert(tc, copy.data(), source_length, destination, capacity, &written, &status);
    if (rc != 0 && rc != TC_TOOSMALL) return rc;
    *result_length = static_cast<int32_t>(written);
    return rc;
}
