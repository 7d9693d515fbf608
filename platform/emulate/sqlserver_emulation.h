// The SQL Server emulation over a real PostgreSQL connection: the driver
// sees a Microsoft SQL Server (its DBMS name and version, driver, function
// masks, type list, default schema and engine edition) and its statements
// run on PostgreSQL, the few SQL Server type names they carry put into
// PostgreSQL's words.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/emulate/emulating_vector.h"

namespace emulate {

struct sqlserver_options {
    std::string data_source_name = "emulated_sqlserver";
    std::string dbms_version = "15.00.4153";
    std::string driver_version = "17.10.0001";
    // SERVERPROPERTY('EngineEdition'): 3 an enterprise server, 6 Azure Synapse.
    int32_t engine_edition = 3;
};

answers sqlserver_answers(const sqlserver_options& options = {});
// bind(sqlserver_answers(options)).
int32_t bind_sqlserver(const sqlserver_options& options = {});
// Binds answers made from sqlserver_answers (an emulation built on this
// one) with that engine edition.
int32_t bind_sqlserver_answers(answers a, int32_t engine_edition);

// The statement as PostgreSQL takes it, or nullopt when it needs no change:
// the SQL Server type names outside quotes and comments become PostgreSQL's
// (datetime2 and datetime timestamp, nvarchar varchar, nchar char, tinyint
// smallint, bit smallint, varbinary and binary bytea, uniqueidentifier uuid),
// precisions above 6 of time and timestamp become 6; the table hints
// WITH (TABLOCK) and WITH (NOLOCK) go; "SP_RENAME old, new" becomes
// ALTER TABLE old RENAME TO new; a closing "FOR UPDATE OF" a column list
// becomes FOR UPDATE.
std::optional<std::string> sqlserver_to_postgresql(std::string_view sql);

}  // namespace emulate
