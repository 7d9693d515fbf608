// The bulk-load roads of zor into the PostgreSQL data source, beside its
// plain write: the host's bulk copy (--emulate sqlserver --bulk-copy), the
// external-table loader through its pipe or a data file (--emulate
// netezza) and the staged load (--emulate synapse), which needs a storage,
// a sign-in and a work folder of its own: a loader_place holds them.
#pragma once
#include <string>
#include <vector>

#include "tests/support/hostile_names.h"
#include "tests/support/test_dsn.h"

namespace testenv::loaders {

enum class road { plain, bulk_copy, external_pipe, external_file, staged };

// The four loaders, without the plain write.
const std::vector<road>& loader_roads();
const char* road_name(road r);

class loader_place {
public:
    // `root`: an empty folder of the caller's; the staged load signs in there once, on its first use.
    loader_place(dsn_info pg, std::string root);

    // zor write of the CSV file into `table` (dropped first) through the
    // road, the road's own options before `dataset`.
    ::hostile::run_result write(road r, const std::string& table, const std::string& csv_file,
                              const std::string& dataset = "");
    // zor copy of `from_table` of `from` into `table` (dropped first).
    ::hostile::run_result copy(road r, const dsn_info& from, const std::string& from_table, const std::string& table,
                             const std::string& dataset = "");

    const dsn_info& pg() const { return pg_; }
    // False (with the output) when the staged load could not sign in.
    bool signed_in(std::string* why);

private:
    std::vector<std::string> command(road r, const std::vector<std::string>& args) const;
    std::string target_libname(road r) const;
    std::string dataset_of(road r, const std::string& dataset) const;

    dsn_info pg_;
    std::string root_;
    bool signed_in_ = false;
};

}  // namespace testenv::loaders
