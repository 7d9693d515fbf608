// Storage folder path and URL prefix of the Azure Synapse loader.
#include "engine/bulk/azure_paths.h"

#include <cstdio>

#include "engine/bulk/azure_status.h"
#include "records/option_names.h"
#include "host/adls_names.h"

std::string azsyn_folder_path(const azure_opts& o) {
    std::string s = azsyn_opt_text(o, LIB_BL_FOLDER, DS_BL_FOLDER).value_or("");
    // No BL_FOLDER gives "" and so "/"; "load" becomes "load/", and "a/b/" stays as it is.
    if (!s.ends_with('/')) s += '/';
    return s;
}

status_t azsyn_file_url(const azure_opts& o, int flags, std::string* out) {
    // Read raw rather than through azsyn_folder_path: an empty folder must stay empty so the file
    // system URL keeps its own trailing "/" below.
    const std::string folder = azsyn_opt_text(o, LIB_BL_FOLDER, DS_BL_FOLDER).value_or("");
    out->clear();
    if (!(flags & AZ_URL_FOLDER_ONLY)) {
        const std::string account = azsyn_opt_text(o, LIB_BL_ACCOUNTNAME, DS_BL_ACCOUNTNAME).value_or("");
        const std::string dns = azsyn_opt_text(o, LIB_BL_DNSSUFFIX, DS_BL_DNSSUFFIX).value_or("");
        const std::string fs = azsyn_opt_text(o, LIB_BL_FILESYSTEM, DS_BL_FILESYSTEM).value_or("");
        // Checked in this order, so the first empty name decides the status, and *out is left
        // cleared.
        if (account.empty()) return AZ_NO_ACCOUNT;
        if (dns.empty()) return AZ_NO_DNSSUFFIX;
        if (fs.empty()) return AZ_NO_FILESYSTEM;
        *out = adls_filesystem_url(account, dns, fs);
        // The file system's URL ends in "/": a folder given with its own
        // leading "/" must not double it.
        if (!folder.empty() && folder.front() == '/') out->pop_back();
    }
    *out += folder;
    // With AZ_URL_FOLDER_ONLY and no folder the result is "/" alone.
    if (!out->ends_with('/')) *out += '/';
    return 0;
}

std::string azsyn_remote_path(const azure_opts& o, const std::string& name) {
    std::string folder = azsyn_folder_path(o);
    // Folder "a/b/" and name "x.dat" give "/a/b/x.dat"; a folder already beginning with "/" is not
    // given a second one.
    if (!folder.starts_with('/')) folder.insert(folder.begin(), '/');
    return folder + name;
}

std::string azsyn_data_file_name(const std::string& base, int index, int count, bool compress) {
    std::string name = base;
    // A single file gets no number: base "t" gives "t.dat", while index 3 of 12 gives "t-03.dat",
    // %02d being a minimum width.
    if (count > 1) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%02d", index);
        name += suffix;
    }
    name += ".dat";
    if (compress) name += ".gz";
    return name;
}
