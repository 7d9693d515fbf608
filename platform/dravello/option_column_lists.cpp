#include "platform/dravello/option_column_lists.h"

#include <cstring>
#include <new>
#include <vector>

#include "host/status_codes.h"
#include "platform/dravello/option_tokenizer.h"

namespace {

int32_t fill(counted_text* slot, host_pool* pool, const std::string& text) {
    const auto length = static_cast<int32_t>(text.size());
    auto* bytes = static_cast<char*>(pool_alloc(pool, int64_t{length} + 1, 0));
    if (!bytes) return X_ENOMEM;
    std::memcpy(bytes, text.data(), text.size());
    bytes[length] = '\0';
    *slot = {length, length + 1, bytes, pool};
    return 0;
}

}  // namespace

int32_t build_column_list(optvalue* value, host_pool* pool, const char* text, int32_t length) {
    option_list_set_first(value, nullptr);
    value->last = nullptr;
    int32_t begin = 0, end = text ? length : 0;
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    if (begin < end && text[begin] == '(') {
        if (text[end - 1] != ')') return OPT_BADVALUE;
        ++begin;
        --end;
    }
    std::vector<option_token> pairs;
    int32_t position = 0;
    try {
        if (tokenize_options(text + begin, end - begin, &pairs, &position) != 0) return OPT_BADVALUE;
    } catch (const std::bad_alloc&) {
        return X_ENOMEM;
    }
    option_list_node* last = nullptr;
    for (const option_token& pair : pairs) {
        if (!pair.value_given) return OPT_BADVALUE;
        auto* node = static_cast<option_list_node*>(pool_alloc(pool, sizeof(option_list_node), POOL_ZERO));
        if (!node) return X_ENOMEM;
        counted_text shown{};
        if (fill(&node->column, pool, pair.name) != 0 || fill(&shown, pool, pair.value) != 0 ||
            fill(&node->type_text, pool, pair.value) != 0)
            return X_ENOMEM;
        node->value = shown.text;
        node->value_length = shown.length;
        if (last)
            last->next = node;
        else
            option_list_set_first(value, node);
        last = node;
        value->last = node;
    }
    return 0;
}
