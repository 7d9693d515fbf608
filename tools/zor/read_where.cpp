// zor read --where: the expression goes with the read request; DRAVELLO's
// WHERE writer passes down what the driver can write and tests each row.
#include "tools/zor/read_where.h"

#include "host/dravello.h"

bool take_where_option(const std::vector<std::string>& args, size_t* i, read_where* where) {
    if (args[*i] != "--where") return false;
    if (*i + 1 >= args.size() || where->given) {
        where->bad = true;
        return true;
    }
    where->text = args[++*i];
    where->given = true;
    if (where->text.find_first_not_of(" \t") == std::string::npos) where->bad = true;
    return true;
}

std::string where_fault(const read_where& where) {
    if (!where.given) return {};
    if (where.text.find_first_not_of(" \t") == std::string::npos) return "--where needs a host expression, not blanks";
    return "--where is given more than once";
}

void apply_where(const read_where& where, read_request* request) {
    if (!where.given) return;
    request->where = where.text.data();
    request->where_length = static_cast<int32_t>(where.text.size());
}
