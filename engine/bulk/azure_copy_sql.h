// The COPY INTO statement of an Azure Synapse load, its file list and the
// copy for the log with the secret masked.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/bulk/azure_options.h"
#include "host/status_codes.h"

struct azure_copy_inputs {
    std::string table;                 // qualified and quoted, as the engine writes it
    std::vector<std::string> columns;  // each already quoted
    uint8_t delimiter = 0x07;
    bool use_errfile = false;
    std::string err_name;              // "ZORSRERR_" + GUID
    // Decodes a secret in the host's encoded-password form ("{ZOR" first);
    // 0 and the text, or a status.
    std::function<status_t(const std::string& encoded, std::string* decoded)> decode_secret;
};

struct azure_copy_sql {
    std::string sql;      // without its file list
    std::string log;      // the same with every secret masked
    size_t from_pos = 0;  // where the file list goes, in both texts
    // Wipes the texts that held a secret before they are released.
    ~azure_copy_sql();
};

status_t azsyn_build_copy(const azure_opts& o, const azure_copy_inputs& in, azure_copy_sql* out);

// Inserts the quoted URLs, separated by ",", at from_pos of both texts.
void azsyn_insert_file_list(azure_copy_sql* copy, const std::vector<std::string>& urls);

// A text between single quotes with its apostrophes doubled.
std::string azsyn_sql_literal(const std::string& text);

// The text with the value of every SECRET = '...' masked as XXXX (for a
// user's own BL_OPTIONS in the log copy).
std::string azsyn_mask_secrets(const std::string& text);

// Overwrites a text's bytes before it goes (the compiler may not drop it).
void azsyn_wipe(std::string& text);
