/*
 * Builds the command lines and connection strings with which tests drive zor's bulk-load roads
 * into the PostgreSQL source, and runs them. loader_roads lists the four loaders. A loader_place
 * holds one root folder and derives three things from it for each road: the environment and
 * emulation flags (command), the target libname (target_libname) and the dataset options
 * (dataset_of). write and copy combine these and run zor, dropping the target table through the
 * client first so each run starts from nothing. signed_in runs one throwaway staged write to
 * obtain a sign-in code, then completes it.
 */
#include "tests/support/loader_roads.h"

#include <filesystem>
#include <fstream>
#include <regex>

#include <unistd.h>

#include "tests/support/test_paths.h"

namespace testenv::loaders {
namespace {
namespace fs = std::filesystem;
}  // namespace

const std::vector<road>& loader_roads() {
    // Built once; plain is left out, and this order is the order in which tests walk the loaders.
    static const std::vector<road> all{road::bulk_copy, road::external_pipe, road::external_file, road::staged};
    return all;
}

const char* road_name(road r) {
    switch (r) {
    case road::plain: return "plain write";
    case road::bulk_copy: return "bulk copy";
    case road::external_pipe: return "external-table load (pipe)";
    case road::external_file: return "external-table load (data file)";
    case road::staged: return "staged load";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to road.
    return "?";
}

loader_place::loader_place(dsn_info pg, std::string root) : pg_(std::move(pg)), root_(std::move(root)) {
    // create_directories also makes root_ if it is missing and leaves existing folders alone, so a
    // root that is already prepared is accepted.
    for (const char* sub : {"home", "work", "adls", "tmp"}) fs::create_directories(fs::path(root_) / sub);
}

std::vector<std::string> loader_place::command(road r, const std::vector<std::string>& args) const {
    const fs::path root(root_);
    // Every road gets its own TMPDIR (the pipe folder, DRAVELLO's work
    // folder, kept files); the staged load its storage and sign-in cache.
    std::vector<std::string> argv{"env", "TMPDIR=" + (root / "tmp").string()};
    // Only the staged road gets a home, a storage root, a sign-in cache in the home folder and the
    // PostgreSQL credentials in its environment.
    if (r == road::staged) {
        for (const std::string& e :
             {"HOME=" + (root / "home").string(), "ZOR_ADLS_ROOT=" + (root / "adls").string(),
              "AZUREAUTHCACHELOC=" + (root / "home").string(), "ZOR_SYNAPSE_DSN=" + pg_.dsn,
              "ZOR_SYNAPSE_UID=" + pg_.uid, "ZOR_SYNAPSE_PWD=" + pg_.pwd})
            argv.push_back(e);
    }
    // `env` runs zor with the variables before it added to the inherited environment.
    argv.push_back(testenv::module_dir() + "/zor");
    switch (r) {
    case road::plain: break;
    // The road chooses the emulation; plain adds no flag.
    case road::bulk_copy: argv.insert(argv.end(), {"--emulate", "sqlserver"}); break;
    case road::external_pipe:
    case road::external_file: argv.insert(argv.end(), {"--emulate", "netezza"}); break;
    case road::staged: argv.insert(argv.end(), {"--emulate", "synapse"}); break;
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string loader_place::target_libname(road r) const {
    std::string lib = ::hostile::libname(pg_);
    // The staged road's target adds its bulk-load options, with the work folder under root_ as its
    // default directory.
    if (r == road::staged)
        lib += " BULKLOAD=YES BL_ACCOUNTNAME=acct BL_DNSSUFFIX=dfs.example.net BL_FILESYSTEM=fs1 BL_DEFAULT_DIR=\"" +
               (fs::path(root_) / "work").string() + "\"";
    return lib;
}

std::string loader_place::dataset_of(road r, const std::string& dataset) const {
    std::string own;
    // The two external roads differ only in BL_USE_PIPE=NO, which selects the data file over the
    // pipe.
    if (r == road::external_pipe) own = "BULKLOAD=YES";
    else if (r == road::external_file) own = "BULKLOAD=YES BL_USE_PIPE=NO";
    if (own.empty()) return dataset;
    // E.g. external_file with "X=1" gives "BULKLOAD=YES BL_USE_PIPE=NO X=1", and with "" gives
    // only its own options; the other roads pass `dataset` through unchanged.
    return dataset.empty() ? own : own + " " + dataset;
}

bool loader_place::signed_in(std::string* why) {
    // Only success is cached, so a failed sign-in is tried again on the next call.
    if (signed_in_) return true;
    const std::string file = (fs::path(root_) / "signin.csv").string();
    // A one-column CSV with one row is enough to start a staged write.
    std::ofstream(file, std::ios::binary) << "id\n1\n";
    // The process id keeps concurrent test processes off each other's table.
    const std::string table = "zlr_signin_" + std::to_string(getpid());
    ::hostile::client_exec(pg_, "DROP TABLE IF EXISTS " + table);
    // This write is expected to stop at the sign-in and print the code, so only its text is kept;
    // the table is dropped again whatever happened.
    const auto pending = ::hostile::run(command(road::staged, {"write", target_libname(road::staged), table, file}));
    std::smatch code;
    const std::string said = pending.out + pending.err;
    ::hostile::client_exec(pg_, "DROP TABLE IF EXISTS " + table);
    // Without a code, the combined output is handed back as the reason.
    if (!std::regex_search(said, code, std::regex("zor signin ([A-Z0-9-]+)"))) {
        *why = said;
        return false;
    }
    const auto done = ::hostile::run(command(road::staged, {"signin", code[1].str()}));
    if (done.exit_code != 0) {
        *why = done.out + done.err;
        return false;
    }
    // The assignment both caches success and returns true.
    return signed_in_ = true;
}

hostile::run_result loader_place::write(road r, const std::string& table, const std::string& csv_file,
                                        const std::string& dataset) {
    ::hostile::client_exec(pg_, "DROP TABLE IF EXISTS " + table);
    std::vector<std::string> args{"write"};
    // Only bulk_copy takes --bulk-copy; the other loaders are chosen by emulation and dataset
    // options.
    if (r == road::bulk_copy) args.push_back("--bulk-copy");
    args.insert(args.end(), {target_libname(r), table, csv_file});
    const std::string options = dataset_of(r, dataset);
    // Options are appended only when present, so zor never receives an empty argument.
    if (!options.empty()) args.push_back(options);
    return ::hostile::run(command(r, args));
}

hostile::run_result loader_place::copy(road r, const dsn_info& from, const std::string& from_table,
                                       const std::string& table, const std::string& dataset) {
    ::hostile::client_exec(pg_, "DROP TABLE IF EXISTS " + table);
    std::vector<std::string> args{"copy"};
    if (r == road::bulk_copy) args.push_back("--bulk-copy");
    // The source's libname comes from its own DSN; only the target depends on the road.
    args.insert(args.end(), {::hostile::libname(from), from_table, target_libname(r), table});
    const std::string options = dataset_of(r, dataset);
    if (!options.empty()) args.push_back(options);
    return ::hostile::run(command(r, args));
}

}  // namespace testenv::loaders
