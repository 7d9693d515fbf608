// Tables an earlier replace of the same table left behind: a run killed
// before its end keeps the table that took its rows (or, on MariaDB, the
// table set aside), named as every replace names them.
#pragma once
#include <string>
#include <vector>

#include "host/dravello.h"

class zor_session;

// The library's tables named as `work` is, the whole of `table`'s name,
// "_zor" and digits, other than `work` itself (names compared byte for
// byte); none when `work` had to cut the name, and empty when the list
// cannot be read (the replace goes on without the note).
std::vector<std::string> replace_leftovers(zor_session& s, conn_block* library, const std::string& dataset,
                                           const std::string& table, const std::string& work);
