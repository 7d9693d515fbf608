/*
 * Builds a library's parsed connection options from LIBNAME text. It takes a password from zor's
 * own PWDFILE= option, or, when the options hold none, from ZOR_PASSWORD_FILE or ZOR_PASSWORD, and
 * it refuses options whose connect text would exceed what the driver sends. zor_library_options
 * strips PWDFILE=, has the engine parse the text and looks for a password in PWD= or in a connect
 * string. When the password comes from elsewhere, it releases the parsed block and parses again
 * with a PWD="..." pair appended. The helpers read the parsed option entries and count the connect
 * text's length by the driver's brace rules.
 */
#include "tools/zor/libname_text.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/connect_text.h"
#include "records/option_names.h"
#include "host/option_records.h"
#include "tools/zor/option_words.h"

namespace {

// zor's own LIBNAME option: the password file of this library.
constexpr char k_password_file_option[] = "PWDFILE";

// Entries are indexed by the LIB_ constants. The result is null when the library has no driver
// table or the index lies past its count.
const optentry* entry_of(const conn_block* library, int entry) {
    const optpair& pair = library->libname_opts;
    if (!pair.driver_table || entry >= pair.driver_count) return nullptr;
    return &pair.driver_table[entry];
}

// Reads the entry's given flag, whereas value_of checks present instead.
bool given(const conn_block* library, int entry) {
    const optentry* e = entry_of(library, entry);
    return e && e->given;
}

std::string value_of(const conn_block* library, int entry) {
    const optentry* e = entry_of(library, entry);
    // An absent entry, one without a value, and one whose length is zero or negative all read as
    // empty text, so callers treat empty as not set.
    if (!e || !e->present || !e->value || !e->value->value.text || e->value->value.length <= 0) return {};
    return std::string(e->value->value.text, static_cast<size_t>(e->value->value.length));
}

// The first line of an owner-only password file; false (reported, `what`
// naming where the file was named) when it cannot be used.
bool password_from_file(const char* what, const std::string& path, std::string* password) {
    struct stat st{};
    // A missing or inaccessible file is reported with errno's text.
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "zor: %s: cannot read '%s': %s\n", what, path.c_str(), std::strerror(errno));
        return false;
    }
    // The file must be a regular file owned by the effective user, with no group or other
    // permission bits: 0600 and 0400 pass, 0640 does not.
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        std::fprintf(stderr, "zor: %s: '%s' must be a file of your own that only you can read (chmod 600)\n", what,
                     path.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // The whole file is read; only a stream that failed for some reason other than reaching the
    // end is refused.
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "zor: %s: cannot read '%s'\n", what, path.c_str());
        return false;
    }
    // The password is the first line, without its line end.
    text = text.substr(0, text.find('\n'));
    // With no newline, find returns npos and substr keeps the whole text. With a CRLF line end,
    // the CR left behind is dropped here.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    *password = text;
    // The local copy is overwritten once the password has been handed to *password.
    std::fill(text.begin(), text.end(), '\0');
    return true;
}

// The password from the environment's sources; false (reported) when a
// source is set but cannot be used. *found: a source was set.
bool password_from_environment(std::string* password, bool* found) {
    *found = false;
    // ZOR_PASSWORD_FILE takes precedence over ZOR_PASSWORD, and an empty path counts as not set. A
    // file that cannot be used is an error; the code does not fall through to ZOR_PASSWORD.
    if (const char* path = std::getenv("ZOR_PASSWORD_FILE"); path && *path) {
        *found = true;
        return password_from_file("ZOR_PASSWORD_FILE", path, password);
    }
    // ZOR_PASSWORD is taken even when it is empty: found becomes true and the password is empty
    // text.
    if (const char* value = std::getenv("ZOR_PASSWORD")) {
        *found = true;
        *password = value;
    }
    // When neither variable is set, the result is true with *found false.
    return true;
}

// PWD="..." in the option parser's quoting: a quote inside is doubled.
std::string pwd_option(const std::string& password) {
    // The leading blank separates the pair from the text before it. The password ab"c gives
    // PWD="ab""c".
    std::string out = " PWD=\"";
    for (char ch : password) {
        out += ch;
        if (ch == '"') out += '"';
    }
    return out + "\"";
}

// A value already in braces, with each inner } doubled, counts as braced as it stands: {a}}b} is
// braced, {a}b} is not.
bool is_braced(const std::string& v) {
    if (v.size() < 2 || v.front() != '{' || v.back() != '}') return false;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[i] != '}') continue;
        if (i + 2 < v.size() && v[i + 1] == '}') ++i;
        else return false;
    }
    return true;
}

// KEY=value; under the brace rule of the driver's connect text.
size_t pair_length(const char* key, const std::string& value, bool always_braced = false) {
    // The two extra bytes are the = and the closing ;: UID with bob counts as UID=bob; for 3 + 2 +
    // 3 = 8.
    size_t n = std::strlen(key) + 2 + value.size();
    if (is_braced(value)) return n;
    // A value holding ;, {, } or =, or with a blank at either end, is wrapped in braces with each
    // inner } doubled. PWD with a}b therefore counts as PWD={a}}b}; for 8 + 2 + 1 = 11.
    const bool braced = always_braced || value.find_first_of(";{}=") != std::string::npos ||
                        (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (braced) n += 2 + static_cast<size_t>(std::count(value.begin(), value.end(), '}'));
    return n;
}

bool holds_key(std::string text, const char* key) {
    // The text is lowered and the key is given in lower case, so matching ignores case. A key
    // anywhere in the text counts, even inside a value.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text.find(key) != std::string::npos;
}

// A connect string of the options that holds a password of its own.
bool connect_string_has_password(const conn_block* library) {
    for (int entry : {LIB_NOPROMPT, LIB_COMPLETE, LIB_REQUIRED, LIB_PROMPT}) {
        std::string text = value_of(library, entry);
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const char* key : {"pwd=", "password="}) {
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
                size_t before = at;
                while (before > 0 && text[before - 1] == ' ') --before;
                // A key counts only at the start of the text or after a ';', with blanks allowed
                // in between: UID=x; PWD=y holds a password, but xpwd=y does not.
                if (before == 0 || text[before - 1] == ';') return true;
            }
        }
    }
    return false;
}

// The length of the connect text the driver would build from the options.
size_t connect_text_length(const conn_block* library) {
    // UID and PWD add their pairs to whichever text is built; empty ones add nothing.
    const std::string uid = value_of(library, LIB_UID), pwd = value_of(library, LIB_PWD);
    const size_t credentials = (uid.empty() ? 0 : pair_length("UID", uid)) + (pwd.empty() ? 0 : pair_length("PWD", pwd));
    // The first connect-string option present decides the length, and the options after it are not
    // looked at.
    for (int entry : {LIB_NOPROMPT, LIB_COMPLETE, LIB_REQUIRED, LIB_PROMPT}) {
        const optentry* e = entry_of(library, entry);
        if (!e || !e->present) continue;
        const std::string text = value_of(library, entry);
        // An empty connect string gives 0, which passes the caller's limit check.
        if (text.empty()) return 0;
        size_t n = text.size();
        // When the text holds none of these keys, 7 more bytes are counted.
        if (!holds_key(text, "dsn=") && !holds_key(text, "eqi=") && !holds_key(text, "enablequotedidentifiers=") &&
            !holds_key(text, "quotedid="))
            n += 7;
        // One ';' is counted to join the credentials when the text does not already end with one.
        if (credentials > 0 && text.back() != ';') n += 1;
        return n + credentials;
    }
    const std::string dsn = value_of(library, LIB_DB);
    // Without a connect string, the text is built from the data source name; with no name, the
    // length is 0.
    if (dsn.empty()) return 0;
    const std::string program = given(library, LIB_PROGRAM_NAME) ? value_of(library, LIB_PROGRAM_NAME) : "ZOR";
    // ZOR is the program name unless the option was given, and a given empty name adds no pair.
    // For DSN sales with no credentials: DSN=sales; is 10, and ApplicationName={ZOR}; (always
    // braced) is 22, for 32 in all.
    return pair_length("DSN", dsn) + credentials + (program.empty() ? 0 : pair_length("ApplicationName", program, true));
}

}  // namespace

int32_t zor_library_options(const engine_interface_ops* ops, dbms_vector* vector, const std::string& libname,
                            conn_block** out) {
    *out = nullptr;
    // PWDFILE= is zor's own: the driver never sees it, only the password it names.
    std::string password_file;
    const bool file_given = option_value(libname, k_password_file_option, &password_file);
    const std::string text = file_given ? without_option(libname, k_password_file_option) : libname;
    // An empty PWDFILE= value is refused before anything is parsed, so there is nothing to
    // release.
    if (file_given && password_file.empty()) {
        std::fprintf(stderr, "zor: LIBNAME options: %s= needs the name of a password file\n", k_password_file_option);
        return -1;
    }
    conn_block* library = nullptr;
    // The first parse carries no added password. An engine error code is returned unchanged.
    int32_t rc = ops->library_options(vector, text.data(), static_cast<int32_t>(text.size()), 0, &library);
    if (rc != 0) return rc;
    std::string password;
    bool found = false;
    // A password given as PWD= or inside a connect string means neither PWDFILE= nor the
    // environment is consulted.
    const bool has_password = given(library, LIB_PWD) || connect_string_has_password(library);
    if (file_given && has_password) {
        std::fprintf(stderr,
                     "zor: LIBNAME options: %s= and a password (PWD=, or PWD= in the connect string) exclude each "
                     "other; give one\n",
                     k_password_file_option);
        ops->release_library(vector, library);
        return -1;
    }
    if (!has_password) {
        // With PWDFILE= the file is the source and found is already true; otherwise
        // password_from_environment sets found.
        found = file_given;
        const bool usable = file_given ? password_from_file(k_password_file_option, password_file, &password)
                                       : password_from_environment(&password, &found);
        if (!usable) {
            ops->release_library(vector, library);
            return -1;
        }
        if (found) {
            // Rather than altering the parsed block, the text is parsed again with the pair
            // appended. The first block is released and library set to null beforehand, so a
            // failed reparse returns with no block from the first parse held.
            ops->release_library(vector, library);
            library = nullptr;
            std::string with_password = text + pwd_option(password);
            // The plain password is cleared once copied into the option text, and that text is
            // cleared once parsed.
            std::fill(password.begin(), password.end(), '\0');
            rc = ops->library_options(vector, with_password.data(), static_cast<int32_t>(with_password.size()), 0,
                                      &library);
            std::fill(with_password.begin(), with_password.end(), '\0');
            if (rc != 0) return rc;
        }
    }
    // The length is measured on the final block, so a password from a file or the environment is
    // counted too.
    const size_t length = connect_text_length(library);
    if (length > static_cast<size_t>(CONN_TEXT_MAX)) {
        // The driver leaves a pair that does not fit out of the text, and a
        // password left out lets the client library take another one.
        std::fprintf(stderr,
                     "zor: LIBNAME options: the connect text would be %zu bytes, more than the %d the driver "
                     "sends; shorten the password, user, data source or connect string\n",
                     length, CONN_TEXT_MAX);
        ops->release_library(vector, library);
        return -1;
    }
    *out = library;
    return 0;
}
