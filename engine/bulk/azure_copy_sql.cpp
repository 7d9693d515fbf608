// The COPY INTO statement of an Azure Synapse load.
#include "engine/bulk/azure_copy_sql.h"

#include <cctype>

#include "engine/bulk/azure_paths.h"
#include "engine/bulk/azure_status.h"
#include "records/option_names.h"

// Writes zero through a volatile pointer so the stores cannot be dropped as dead, then empties the
// string.
void azsyn_wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

// sql holds a decoded secret in clear and log holds a user's WITH list, so both are wiped before
// their storage is freed.
azure_copy_sql::~azure_copy_sql() {
    azsyn_wipe(sql);
    azsyn_wipe(log);
}

// Example: it's becomes 'it''s', and an empty text becomes ''.
std::string azsyn_sql_literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

namespace {

std::string trimmed_right(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// True when s, from position at, spells word in any case. Only the text's bytes are raised, so
// word must be upper case. Running past the end of s counts as a mismatch.
bool word_at(const std::string& s, size_t at, const char* word) {
    for (size_t i = 0; word[i]; ++i)
        if (at + i >= s.size() || std::toupper(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

}  // namespace

// The keyword must start the text or follow a byte that is not a letter, digit or underscore, so
// MYSECRET='a' is copied as it is. Spaces may surround the =. Example: "SECRET = 'a''b', X=1"
// becomes "SECRET = 'XXXX', X=1". A SECRET not followed by = and a quote is copied unchanged.
std::string azsyn_mask_secrets(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const bool boundary = i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_');
        if (boundary && word_at(text, i, "SECRET")) {
            size_t j = i + 6;
            while (j < text.size() && text[j] == ' ') ++j;
            if (j < text.size() && text[j] == '=') {
                ++j;
                while (j < text.size() && text[j] == ' ') ++j;
                if (j < text.size() && text[j] == '\'') {
                    // The literal ends at a quote that is not doubled; an
                    // unclosed one masks the rest.
                    size_t k = j + 1;
                    while (k < text.size()) {
                        // A doubled quote is an apostrophe inside the literal, not its end.
                        if (text[k] == '\'' && k + 1 < text.size() && text[k + 1] == '\'') {
                            k += 2;
                            continue;
                        }
                        if (text[k] == '\'') break;
                        ++k;
                    }
                    out.append(text, i, j - i);
                    out += "'XXXX'";
                    // Resumes after the closing quote; when none was found, the rest of the text
                    // stays under the mask.
                    i = k < text.size() ? k + 1 : text.size();
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

// Builds COPY INTO table (cols) FROM without its file list, followed by one WITH clause. That
// clause is either the user's BL_OPTIONS text verbatim or one made from the delimiter, error file,
// maxerrors and credential options. log carries the same statement with secrets masked, and
// from_pos marks the point after FROM where azsyn_insert_file_list later puts the URLs.
status_t azsyn_build_copy(const azure_opts& o, const azure_copy_inputs& in, azure_copy_sql* out) {
    std::string& sql = out->sql;
    sql = "COPY INTO " + in.table + " (";
    for (size_t i = 0; i < in.columns.size(); ++i) {
        if (i) sql += ',';
        sql += in.columns[i];
    }
    sql += ") FROM ";
    // The text up to here is the same in sql and log on every path, so one position serves both.
    out->from_pos = sql.size();
    out->log.clear();

    const optentry* options = azsyn_opt_lookup(o, LIB_BL_OPTIONS, DS_BL_MODIFIED_BY);
    // A present BL_OPTIONS replaces every generated option. One that is empty after trailing
    // blanks are cut leaves no WITH clause at all.
    if (options && options->present) {
        std::string text = trimmed_right(azsyn_opt_text(o, LIB_BL_OPTIONS, DS_BL_MODIFIED_BY).value_or(""));
        if (!text.empty()) {
            out->log = sql + " with (" + azsyn_mask_secrets(text) + " )";
            sql += " with (" + text + " )";
        }
        azsyn_wipe(text);
        // Without any WITH text, the log is just the bare statement.
        if (out->log.empty()) out->log = sql;
        return 0;
    }

    sql += " with ( file_type='CSV'";
    // The default 0x07 byte goes in the server's hex form, not as the option text.
    if (in.delimiter == 0x07) {
        sql += ", fieldterminator='0x07'";
    } else if (auto d = azsyn_opt_text(o, LIB_BL_DELIMITER, DS_BL_DELIMITER); d && !d->empty()) {
        // As the user wrote it, the octal form (\174) too: the server reads that form.
        sql += ", fieldterminator=" + azsyn_sql_literal(*d);
    }
    sql += ", rowterminator='0x0A'";
    if (in.use_errfile) {
        std::string folder;
        // The error file sits in the load's folder; a failing URL build ends the statement with
        // its status.
        if (status_t rc = azsyn_file_url(o, AZ_URL_FOLDER_ONLY, &folder)) return rc;
        sql += ", errorfile=" + azsyn_sql_literal(folder + in.err_name);
    }
    // Only a value the user gave is sent; bulk_init already refused negative ones.
    if (const optentry* m = azsyn_opt_lookup(o, LIB_BL_MAXERRORS, DS_BL_MAXERRORS); m && m->given) {
        if (auto n = azsyn_opt_number(o, LIB_BL_MAXERRORS, DS_BL_MAXERRORS)) sql += ", maxerrors=" + std::to_string(*n);
    }
    const auto identity = azsyn_opt_text(o, LIB_BL_IDENTITY, DS_BL_IDENTITY);
    auto secret = azsyn_opt_text(o, LIB_BL_SECRET, DS_BL_SECRET);
    // A secret in the host's encoded form is decoded first. Without a decoder the answer is
    // AZ_NO_QXSECURE, and an empty decoding keeps the text as given.
    if (secret && secret->starts_with("{ZOR")) {
        std::string decoded;
        const status_t rc = in.decode_secret ? in.decode_secret(*secret, &decoded) : AZ_NO_QXSECURE;
        if (rc) {
            azsyn_wipe(*secret);
            azsyn_wipe(decoded);
            return rc;
        }
        if (!decoded.empty()) {
            azsyn_wipe(*secret);
            *secret = decoded;
        }
        azsyn_wipe(decoded);
    }
    if (identity || secret) {
        sql += ", CREDENTIAL = (";
        if (identity) sql += " IDENTITY = " + azsyn_sql_literal(*identity);
        if (secret) {
            if (identity) sql += ',';
            // The log stops here with the mask in place of the literal, and only the WITH clause's
            // closing parenthesis is added to it below.
            out->log = sql + " SECRET = 'XXXX')";
            std::string lit = azsyn_sql_literal(*secret);
            sql += " SECRET = " + lit;
            azsyn_wipe(lit);
            azsyn_wipe(*secret);
        }
        sql += " )";
    }
    sql += " )";
    // On the secret path the log still lacks its final parenthesis; otherwise it is a plain copy
    // of sql.
    if (out->log.empty())
        out->log = sql;
    else
        out->log += " )";
    return 0;
}

// Example: urls a and b give 'a','b' right after FROM, and an empty list inserts nothing. A second
// call would put another list before the first one.
void azsyn_insert_file_list(azure_copy_sql* copy, const std::vector<std::string>& urls) {
    std::string list;
    for (size_t i = 0; i < urls.size(); ++i) {
        if (i) list += ',';
        list += azsyn_sql_literal(urls[i]);
    }
    copy->sql.insert(copy->from_pos, list);
    copy->log.insert(copy->from_pos, list);
}
