// The naming of storage locations, shared by the loader (its URLs and
// remote paths), the storage client and anything that reads a loader's URL
// back: an endpoint is "account.dnssuffix", a file system lives under it,
// and a remote path starts at the file system's root with "/".
#pragma once
#include <string>
#include <string_view>

inline constexpr std::string_view ADLS_SCHEME = "https://";

// The endpoint host of an account.
inline std::string adls_endpoint(std::string_view account, std::string_view dns_suffix) {
    std::string out(account);
    out += '.';
    out += dns_suffix;
    return out;
}

// The URL of a file system's root, ending in "/".
inline std::string adls_filesystem_url(std::string_view account, std::string_view dns_suffix,
                                       std::string_view file_system) {
    std::string out(ADLS_SCHEME);
    out += adls_endpoint(account, dns_suffix);
    out += '/';
    out += file_system;
    out += '/';
    return out;
}

// A name that becomes one folder of the storage (an account, a DNS suffix,
// a file system): neither a separator nor "..", so it cannot lead out of
// its place.
inline bool adls_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// A folder inside a file system: parts joined by "/", none of them "." or
// "..", and no backslash.
inline bool adls_plain_folder(std::string_view folder) {
    if (folder.find('\\') != std::string_view::npos) return false;
    for (size_t at = 0; at <= folder.size();) {
        size_t end = folder.find('/', at);
        if (end == std::string_view::npos) end = folder.size();
        const std::string_view part = folder.substr(at, end - at);
        if (part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

struct adls_location {
    std::string endpoint;     // account.dnssuffix
    std::string file_system;
    std::string path;         // from the file system's root, starting with "/"
};

// Splits a URL made by adls_filesystem_url + a path; false when it is not one.
inline bool adls_split_url(std::string_view url, adls_location* out) {
    if (!url.starts_with(ADLS_SCHEME)) return false;
    url.remove_prefix(ADLS_SCHEME.size());
    const size_t host_end = url.find('/');
    if (host_end == std::string_view::npos || host_end == 0) return false;
    const size_t fs_end = url.find('/', host_end + 1);
    if (fs_end == std::string_view::npos || fs_end == host_end + 1) return false;
    out->endpoint = std::string(url.substr(0, host_end));
    out->file_system = std::string(url.substr(host_end + 1, fs_end - host_end - 1));
    out->path = std::string(url.substr(fs_end));
    return true;
}
