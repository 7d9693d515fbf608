// One host function call written as SQL, from the row of the connection's
// function pass-down map that DRAVELLO matched: the row's text, "(", the
// arguments in the form the function needs, and the closing pieces. Every
// piece is checked against the output's capacity, so no form writes past it.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "records/driver_records.h"
#include "engine/core/literal_rule.h"
#include "engine/query/where_passdown.h"
#include "host/func_map_record.h"
#include "host/host_services.h"
#include "host/module_globals.h"
#include "host/status_codes.h"

namespace {

// Bytes required beyond the row text and the argument lengths before anything is written, to cover
// the commas, parentheses and fixed pieces the forms add.
constexpr int32_t ROOM_RESERVE = 512;

// Appends to the request slot's own text. The first piece that would pass capacity sets full, and
// every later piece is dropped, so callers test full once at the end.
struct output {
    passdown_fn_slot* head;
    bool full = false;
    void put(std::string_view text) {
        if (full) return;
        const int64_t room = static_cast<int64_t>(head->capacity) - head->length;
        if (static_cast<int64_t>(text.size()) > room) {
            full = true;
            return;
        }
        std::memcpy(head->text + head->length, text.data(), text.size());
        head->length += static_cast<int32_t>(text.size());
    }
};

// Formats only when driver tracing is on, and the first %s always receives "SQLSRV".
template <typename... Args>
void trace(const char* format, Args... args) {
    const host_vector* hv = module_host();
    if (host_trace_on(hv, TRACE_DRIVER)) host_call<svc::trace_printf>(hv, format, "SQLSRV", args...);
}

// Traces the count given against the one expected and refuses the call as a syntax error.
int32_t wrong_count(int32_t count, int32_t expected) {
    trace("%s: Exit duipfnc, rc = WHR_USYN: Incorrect number of arguments(%d); expecting %d", count, expected);
    return WHR_USYN;
}

// Function ids whose SQL is the row text, "(", the single argument and the close string.
bool simple_form(int32_t id) {
    switch (id) {
        case 4: case 5: case 7: case 11: case 13: case 18: case 33: case 34: case 35: case 36: case 38: case 39:
        case 41: case 42: case 43: case 45: case 46: case 47: case 48: case 52: case 65: case 66: case 68:
        case 69: case 71: case 73: case 74: case 75:
            return true;
        default:
            return false;
    }
}

// The characters of a quoted constant written by the connection's literal
// rule, each whole (a UTF-8 character is one character) and each doubled
// character read as one; false when the text holds no complete constant or
// an escape the rule does not write.
bool literal_characters(std::string_view b, const literal_rule& rule, std::vector<std::string_view>* out) {
    // Scanning starts after the first apostrophe, so anything before it is skipped.
    const size_t open = b.find('\'');
    if (open == std::string_view::npos) return false;
    size_t at = open + 1;
    while (at < b.size()) {
        // When the rule doubles the apostrophe, 'a''b' yields a, ' and b. A doubled character that
        // is not followed by itself must be the closing apostrophe, and only blanks may follow it.
        if (rule.doubled(b[at])) {
            if (at + 1 < b.size() && b[at + 1] == b[at]) {
                out->push_back(b.substr(at, 1));
                at += 2;
                continue;
            }
            if (b[at] != '\'') return false;
            return b.substr(at + 1).find_first_not_of(' ') == std::string_view::npos;
        }
        size_t n = 1;
        const auto lead = static_cast<unsigned char>(b[at]);
        // The lead byte gives the character's length in bytes: 0xF0 and above four, 0xE0 three,
        // 0xC0 two, else one. A character that runs past the end fails the scan.
        if (lead >= 0xF0) n = 4;
        else if (lead >= 0xE0) n = 3;
        else if (lead >= 0xC0) n = 2;
        if (at + n > b.size()) return false;
        out->push_back(b.substr(at, n));
        at += n;
    }
    return false;  // no closing apostrophe
}

// COMPRESS(s, 'chars'): one REPLACE per character, nested.
int32_t nested_replace(output& out, const literal_rule& rule, std::string_view a, std::string_view b) {
    std::vector<std::string_view> chars;
    if (!literal_characters(b, rule, &chars) || chars.empty()) {
        trace("%s: Exit duipfnc, rc = WHR_USYN: no characters to remove");
        return WHR_USYN;
    }
    static constexpr std::string_view OPEN = "{fn REPLACE(";
    static constexpr std::string_view CLOSE_ONE = ")}, ";
    const size_t k = chars.size();
    // Traced for a = "s" with the characters x and y: 12 + 1 + 1 + 2 = 16, plus 10 for x (quotes,
    // comma, '' and ")}, ") and 6 for y, giving 32. That is the exact length of "{fn
    // REPLACE(s,'x','')}, 'y','')}".
    size_t needed = (k - 1) * OPEN.size() + a.size() + 1 + 2;
    for (size_t i = 0; i < k; ++i)
        needed += 1 + chars[i].size() * (chars[i].size() == 1 && rule.doubled(chars[i][0]) ? 2 : 1) + 1 + 1 + 2 +
                  (i + 1 < k ? CLOSE_ONE.size() : 0);
    // The room is checked before writing, so a refusal adds nothing after the row text and "("
    // already written.
    if (static_cast<int64_t>(needed) > static_cast<int64_t>(out.head->capacity) - out.head->length) return WHR_REFUSED;
    for (size_t i = 1; i < k; ++i) out.put(OPEN);
    out.put(a);
    out.put(",");
    // Counts the REPLACE calls still open. Each character but the last closes one with ")}, ", and
    // the final ")}" closes the last.
    size_t open_calls = k;
    for (std::string_view ch : chars) {
        out.put("'");
        out.put(ch);
        if (ch.size() == 1 && rule.doubled(ch[0])) out.put(ch);
        out.put("'");
        out.put(",");
        out.put("''");
        if (open_calls > 1) {
            out.put(CLOSE_ONE);
            --open_calls;
        }
    }
    out.put(")}");
    return out.full ? WHR_REFUSED : WHR_OK;
}

}  // namespace

// Validates the slot and finds the matched map row. It then demands room for the row text, every
// argument and ROOM_RESERVE, and writes the form chosen by the row's function id into the
// request's own text. The arguments are the slots request[1] to request[count] that follow the
// output slot.
int32_t duipfnc(dravello_caller* caller, passdown_fn_slot* request) {
    if (!caller || !caller->conn || !request || !request->text || request->length < 0 ||
        request->capacity < request->length)
        return HOST_EBADARG;
    conn_block* conn = caller->conn;
    const auto* map = static_cast<const func_map*>(conn->func_map);
    if (!map || request->row < 0 || request->row >= map->row_count) return WHR_USYN;
    const func_map_row& row = map->rows[request->row];
    const int32_t n = request->count;
    trace("%s: Enter duipfnc, ZOR function is %.*s, connection %d", row.host_name_len, row.host_name,
          conn->connection_number);
    if (n < 0) return wrong_count(n, 0);
    // Example: a row text of 20 bytes and arguments of 5 and 3 bytes need 20 + 512 + 8 = 540, so a
    // capacity of 539 is refused. Negative argument lengths count as 0.
    int64_t needed = static_cast<int64_t>(row.dbms_text_len) + ROOM_RESERVE;
    for (int32_t i = 1; i <= n; ++i) needed += request[i].length > 0 ? request[i].length : 0;
    if (request->capacity < needed) return WHR_REFUSED;

    // An argument with null text or a nonpositive length reads as empty.
    const auto arg = [&](int32_t i) {
        const passdown_fn_slot& s = request[i];
        return std::string_view(s.text ? s.text : "", s.text && s.length > 0 ? static_cast<size_t>(s.length) : 0);
    };
    const auto* record = static_cast<const dbconstr*>(conn->pdbconstr);
    const bool db2 = record && record->dbms_info && (record->dbms_info->dbms_type & DBMS_DB2);
    // A row whose text is a plain function name (escape flag clear) opens
    // no "{fn" escape, so its call ends with the parenthesis alone.
    const std::string_view close = row.escape ? ")}" : ")";
    const int32_t id = row.function_id;
    output out{request};
    const std::string_view text(row.dbms_text, static_cast<size_t>(row.dbms_text_len > 0 ? row.dbms_text_len : 0));

    // The niladic rows carry their call complete.
    if ((id == 63 || id == 64 || id == 72) && !row.escape) {
        out.put(text);
        trace("%s: Exit duipfnc, rc = WHR_OK");
        return out.full ? WHR_REFUSED : WHR_OK;
    }
    out.put(text);
    out.put("(");
    int32_t rc = WHR_OK;
    if (simple_form(id)) {
        if (n != 1) return wrong_count(n, 1);
        out.put(arg(1));
        out.put(close);
    } else if (id == 63 || id == 64 || id == 72) {
        out.put(close);
    } else if (id == 8) {
        if (n != 2) return wrong_count(n, 2);
        // The second argument has "+1" written after it: text(a,b+1)close.
        out.put(arg(1)), out.put(","), out.put(arg(2)), out.put("+1"), out.put(close);
    } else if (id == 9) {
        // Three arguments pass through as they are. Two become one nested REPLACE per character of
        // the quoted constant. One removes blanks as text(a,' ','')close. A wrong count expects 1
        // when none is given, else 2.
        if (n == 3) {
            out.put(arg(1)), out.put(","), out.put(arg(2)), out.put(","), out.put(arg(3)), out.put(close);
        } else if (n == 2) {
            rc = nested_replace(out, literal_rule_of(conn), arg(1), arg(2));
        } else if (n == 1) {
            out.put(arg(1)), out.put(","), out.put("' ',''"), out.put(close);
        } else {
            return wrong_count(n, n == 0 ? 1 : 2);
        }
    } else if (id == 12) {
        // At least three arguments are needed, and only the first three are written.
        if (n < 3) {
            trace("%s: Exit duipfnc, SUBSTR < 3 params");
            return WHR_USYN;
        }
        out.put(arg(1)), out.put(","), out.put(arg(2)), out.put(","), out.put(arg(3)), out.put(close);
    } else if (id == 15) {
        if (n != 1) return wrong_count(n, 1);
        // On the DB2 family the argument ends with ")" before the close string. Elsewhere it ends
        // with ",SQL_INTEGER)}".
        if (db2)
            out.put(arg(1)), out.put(")"), out.put(close);
        else
            out.put(arg(1)), out.put(",SQL_INTEGER)}"), out.put(close);
    } else if (id == 17 || id == 37) {
        if (n != 2) return wrong_count(n, 2);
        // The two arguments are written in swapped order.
        out.put(arg(2)), out.put(","), out.put(arg(1)), out.put(close);
    } else if (id == 22) {
        if (n != 1) return wrong_count(n, 1);
        // The form ends with " USING OCTETS)" instead of the close string.
        out.put(arg(1)), out.put(" USING OCTETS)");
    } else if (id == 30) {
        if (n != 1) return wrong_count(n, 1);
        out.put(arg(1)), out.put(")}"), out.put(close);
    } else if (id == 44) {
        if (n != 2) return wrong_count(n, 2);
        // DB2 wraps the second argument in INT(...). A row text ending in "{fn CONVERT" converts
        // both arguments to SQL_INTEGER.
        if (db2)
            out.put(arg(1)), out.put(")"), out.put(","), out.put("INT("), out.put(arg(2)), out.put(")"), out.put(close);
        else if (text.ends_with("{fn CONVERT"))
            out.put(arg(1)), out.put(",SQL_INTEGER)}"), out.put(","), out.put("{fn CONVERT("), out.put(arg(2)),
                out.put(",SQL_INTEGER)}"), out.put(close);
        else  // the driver converts nothing: the arguments as they are
            out.put(arg(1)), out.put(","), out.put(arg(2)), out.put(close);
    } else if (id == 99 || id == 100) {
        if (n != 1) return wrong_count(n, 1);
        // With the escape, the second argument is SQL_TYPE_DATE for id 99 and SQL_TYPE_TIME for id
        // 100.
        if (row.escape)
            out.put(arg(1)), out.put(","), out.put(id == 99 ? "SQL_TYPE_DATE" : "SQL_TYPE_TIME"), out.put(close);
        else
            out.put(arg(1)), out.put(close);
    } else {
        trace("%s: Exit duipfnc, unknown function");
        return WHR_USYN;
    }
    // A form that ran out of room partway keeps its partial text but answers WHR_REFUSED.
    if (rc == WHR_OK && out.full) rc = WHR_REFUSED;
    if (rc == WHR_OK) trace("%s: Exit duipfnc, rc = WHR_OK");
    return rc;
}
