// qxejson: JSON parsing with "$.member" queries of the top object.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "platform/host/extensions.h"
#include "platform/host/utf16_text.h"

namespace standin::ext {
namespace {

struct parser_record {
    nlohmann::json doc;
    bool parsed = false;
    std::u16string last;
};

ejson_parser* j_create(host_extension*, int32_t encoding, int32_t, host_status_service*) {
    if (encoding != 20) return nullptr;
    return reinterpret_cast<ejson_parser*>(new parser_record);
}

int32_t j_parse(ejson_parser* p, const char* text, int64_t length) {
    auto* r = reinterpret_cast<parser_record*>(p);
    r->doc = nlohmann::json::parse(text, text + length, nullptr, false);
    r->parsed = !r->doc.is_discarded() && r->doc.is_object();
    return r->parsed ? 0 : QX_PARSE_FAILED;
}

int32_t j_query(ejson_parser* p, const char* path, ejson_text* value) {
    auto* r = reinterpret_cast<parser_record*>(p);
    const std::string_view q(path ? path : "");
    if (!r->parsed || !q.starts_with("$.")) return QX_BAD_ARGUMENT;
    const auto it = r->doc.find(std::string(q.substr(2)));
    if (it == r->doc.end() || !it->is_string()) return QX_NOT_FOUND;
    r->last = detail::utf16_of(it->get<std::string>());
    value->text = reinterpret_cast<const uint16_t*>(r->last.c_str());
    value->units = static_cast<int32_t>(r->last.size());
    return 0;
}

void j_release(ejson_parser* p) { delete reinterpret_cast<parser_record*>(p); }

struct json_ext {
    qxejson head;
};
void release(host_extension* e) { delete reinterpret_cast<json_ext*>(e); }
constexpr host_extension_ops k_ext = {&release};
constexpr qxejson_ops k_ops = {&j_create, &j_parse, &j_query, &j_release};

}  // namespace

host_extension* new_qxejson() { return &(new json_ext{{{&k_ext}, &k_ops}})->head.base; }

}  // namespace standin::ext
