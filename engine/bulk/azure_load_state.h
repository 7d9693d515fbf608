// The state of one Azure Synapse load, hung on the open's stmt_state.
#pragma once
#include <memory>
#include <string>

#include "engine/bulk/azure_copy_sql.h"
#include "engine/bulk/azure_data_files.h"
#include "engine/bulk/azure_row_text.h"
#include "engine/bulk/azure_trace.h"
#include "engine/bulk/oauth_sign_in.h"
#include "host/host_extensions.h"
#include "host/host_toolkit.h"

struct azsyn_bulk_state {
    host_toolkit* tk = nullptr;
    qxazure* azure = nullptr;
    qxioe* ioe = nullptr;
    qxezip* zip = nullptr;
    qxsecure* secure = nullptr;
    qxstring* strings = nullptr;
    toolkit_pool* pool = nullptr;  // the load's strings live in it
    host_message_object* messages = nullptr;
    adls_client* client = nullptr;
    oauth_token_state token;  // the client's refresh callback context: outlives nothing it serves
    qx_string* account = nullptr;  // the storage connection's names
    qx_string* dns_suffix = nullptr;
    qx_string* file_system = nullptr;
    std::u16string client_id, scope;  // the sign-in takes them as they are
    azure_data_files files;
    azure_copy_sql copy;
    azure_text_rules rules;
    std::unique_ptr<azure_line> line;
    host_transcoder* to_utf8 = nullptr;      // null in a UTF-8 session
    host_transcoder* own_to_utf8 = nullptr;  // made by the load when the engine has none
    std::string conv;  // UTF-8 text of one character value; sized on first use, kept
    std::string base_name, err_name;
    bool failed = false;
    bool use_errfile = false;
    bool remove_files = true;
    uint32_t timeout = 300;
    azsyn_clock t_start, t_writes;  // read when the bulk-load timing switch is on

    ~azsyn_bulk_state();
};
