// The group table of the host_vector. Every group the system reaches has an
// operation table of its own; an entry nobody filled points at a trap that
// names the service and stops the process, so a missing service shows at
// once instead of as a jump into nowhere.
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/host/host_internal.h"

namespace standin::detail {
namespace {

constexpr int TABLE_ENTRIES = 1024;  // indexes 0 to 1023 in every served group
// The groups the system and the stand-in's own test control (500) call.
constexpr int SERVED_GROUPS[] = {0, 1, 4, 39, 40, 41, 47, 49, 164, 206, 456, 477, 478, 500};
constexpr int SERVED_COUNT = static_cast<int>(std::size(SERVED_GROUPS));

using trap_fn = void (*)();

template <int G, int I>
void trap() {
    std::fprintf(stderr, "stand-in host: service %d/%d not provided\n", G, I);
    std::fflush(stderr);
    std::abort();
}

// A group outside the served list has no operations at all.
template <int G>
void trap_unserved() {
    std::fprintf(stderr, "stand-in host: service %d/? not provided (group not served)\n", G);
    std::fflush(stderr);
    std::abort();
}

template <int G, size_t... I>
constexpr std::array<trap_fn, TABLE_ENTRIES> traps_of(std::index_sequence<I...>) {
    return {&trap<G, static_cast<int>(I)>...};
}

template <size_t... K>
constexpr std::array<std::array<trap_fn, TABLE_ENTRIES>, SERVED_COUNT> served_traps(std::index_sequence<K...>) {
    return {traps_of<SERVED_GROUPS[K]>(std::make_index_sequence<TABLE_ENTRIES>())...};
}

template <size_t... G>
constexpr std::array<trap_fn, HOST_GROUP_COUNT> unserved_traps(std::index_sequence<G...>) {
    return {&trap_unserved<static_cast<int>(G)>...};
}

constexpr auto k_served_traps = served_traps(std::make_index_sequence<SERVED_COUNT>());
constexpr auto k_unserved_traps = unserved_traps(std::make_index_sequence<HOST_GROUP_COUNT>());

std::array<std::array<void*, TABLE_ENTRIES>, SERVED_COUNT> g_tables;
std::array<std::array<void*, TABLE_ENTRIES>, HOST_GROUP_COUNT> g_unserved_tables;
std::array<void* const*, HOST_GROUP_COUNT> g_groups;
std::array<uint8_t, HOST_GROUP_COUNT> g_in_use;

int served_position(int group) {
    for (int k = 0; k < SERVED_COUNT; ++k)
        if (SERVED_GROUPS[k] == group) return k;
    return -1;
}

void* const* own_table(int group) {
    int k = served_position(group);
    return k >= 0 ? g_tables[k].data() : g_unserved_tables[group].data();
}

}  // namespace

void service_tables_reset() {
    for (int k = 0; k < SERVED_COUNT; ++k)
        for (int i = 0; i < TABLE_ENTRIES; ++i) g_tables[k][i] = reinterpret_cast<void*>(k_served_traps[k][i]);
    for (int g = 0; g < HOST_GROUP_COUNT; ++g) {
        g_unserved_tables[g].fill(reinterpret_cast<void*>(k_unserved_traps[g]));
        g_groups[g] = own_table(g);
    }
    g_in_use.fill(0);
}

void* const* const* service_groups() { return g_groups.data(); }
uint8_t* service_in_use() { return g_in_use.data(); }

void service_set(int group, int index, void* fn) {
    int k = served_position(group);
    if (k < 0 || index < 0 || index >= TABLE_ENTRIES) {
        std::fprintf(stderr, "stand-in host: cannot serve %d/%d\n", group, index);
        std::abort();
    }
    g_tables[k][index] = fn;
}

void group_bind(int group, void* const* table) { g_groups[group] = table; }

namespace {
std::array<std::atomic<void (*)()>, HOST_GROUP_COUNT> g_group_hooks{};
}

void run_group_hook(int group) {
    if (group < 0 || group >= HOST_GROUP_COUNT) return;
    if (void (*hook)() = g_group_hooks[group].exchange(nullptr)) hook();
}
void group_unbind(int group) { g_groups[group] = own_table(group); }
bool group_bound_to(int group, void* const* table) { return g_groups[group] == table; }

}  // namespace standin::detail

namespace standin {

// The group's table starts at the vector's last header word, so that
// index s + 1 enters slot s.
void bind_test_vector(int32_t iface, const void* block) {
    detail::group_bind(iface & 0xFFF, static_cast<void* const*>(block) + 3);
}

void unbind_test_vector(int32_t iface) { detail::group_unbind(iface & 0xFFF); }

void on_group_bound(int group, void (*hook)()) {
    if (group >= 0 && group < HOST_GROUP_COUNT) detail::g_group_hooks[group] = hook;
}

}  // namespace standin
