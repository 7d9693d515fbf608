// The row a bulk load refused, as its stand-in loader knows it, for the
// command that wrote the rows (standin.h).
#include <atomic>

#include "platform/host/standin.h"

namespace standin {
namespace {
std::atomic<int64_t> g_refused{-1};
}  // namespace

void load_refused_row(int64_t row) { g_refused.store(row); }

int64_t load_refused_row_take() { return g_refused.exchange(-1); }

}  // namespace standin
