// The catalog texts. To add the message of a new status, add one row to
// k_status_texts; a numbered message, one row to k_numbered.
#include "platform/host/message_catalog.h"

#include "host/status_codes.h"

namespace standin::detail {
namespace {

struct status_message_row {
    status_t status;
    const char* text;
};

constexpr status_message_row k_status_texts[] = {
    // Host statuses.
    {X_ENOMEM, "ERROR: Out of memory."},
    {X_ENOSUP, "ERROR: Function not supported."},
    {X_WEOF, "NOTE: End of data."},
    {X_ENOTSET, "ERROR: The environment variable is not set."},
    {X_OPTTRUNC, "WARNING: The option value was truncated."},
    {X_ABORT, "ERROR: The task was ended."},
    {TC_TOOSMALL, "ERROR: The transcoding destination is too small."},
    {TC_BADCHAR, "ERROR: Some character data could not be transcoded."},
    {TK_ENOMEM, "ERROR: Out of memory."},
    {TK_TIMEOUT, "ERROR: The wait timed out."},
    {NUM_TOO_WIDE, "ERROR: A number does not fit its field."},
    {START_ENOMEM, "ERROR: Out of memory while the engine starts."},
    {HOST_ENOTFOUND, "ERROR: The module, entry or vector was not found."},
    {HOST_EREFUSED, "ERROR: The host refused the request."},
    {HOST_EBADARG, "ERROR: The request to the host is malformed."},
    {HOST_ENOFORMAT, "ERROR: The format or informat was not found."},
    {NLS_NUMBUF_SMALL, "ERROR: The number needs a larger buffer."},
    {TXT_EBADNAME, "ERROR: The variable name is missing."},
    {TXT_NOWAIT, "ERROR: There is no object to wait with."},
    {TXT_CUTSHORT, "ERROR: The formatted output was cut short."},
    {TXT_NONLS, "ERROR: The toolkit has no NLS service."},

    // Option parsing.
    {OPT_REFUSED, "ERROR: The option %2 is not valid for this engine or in this context."},
    {OPT_BADVALUE, "ERROR: Invalid value for option %1."},
    {OPT_UNKNOWN, "ERROR: The option %1 is not known."},
    {OPT_BADNUMBER, "ERROR: The value %2 of option %1 is not a whole number that fits 32 bits."},
    {OPT_BADKEYWORD, "ERROR: The value %2 is not one of the keywords of option %1."},
    {OPT_SYNTAX, "ERROR: The option text cannot be parsed at position %1."},
    {OPT_BADYESNO, "ERROR: The value %2 of option %1 must be YES or NO."},
    {OPT_NOVALUE, "ERROR: The option %1 needs a value."},
    {OPT_NOTRANSCODE, "ERROR: The value %2 of option %1 cannot be transcoded into the data source's encoding."},
    {OPT_NULBYTE, "ERROR: The option text holds a NUL byte at position %1; option text cannot hold one."},
    {OPT_SECRETWORD, "ERROR: The value of option %1 is followed by a word (neither is shown). A value that holds "
                     "blanks must be quoted: %1=\"...\"."},

    // DRAVELLO's external function lists.
    {DV_FNLIST_NOTFOUND, "ERROR: The function list data set %1 does not exist."},
    {DV_FNLIST_FORM, "ERROR: The function list data set %1 has no usable column %2."},
    {DV_FNLIST_ROW, "ERROR: Row %2 of the function list data set %1 is not valid: %3"},
    {DV_FNLIST_CHANGED, "ERROR: The function list data set %1 changed while it was read."},
    {DV_PROMPT_NOTERMINAL, "ERROR: The data-source prompt cannot be shown: there is no terminal to ask on."},
    {DV_NO_SUCH_COLUMN, "ERROR: The column %1 is not in the table."},
    {DV_NOT_CONNECTED, "ERROR: The library is not connected."},
    {DV_WHERE_INVALID, "ERROR: The WHERE expression cannot be read: %1."},
    {DV_PARTITIONS_REFUSED, "ERROR: The option %1 cannot be used: %2."},
    {DV_COLUMN_TWICE, "ERROR: The columns %1 and %2 of the new table have one name; give one of them another."},

    // The driver's own codes.
    {DBU_COMMIT, "ERROR: Commit or rollback failed: %1"},
    {DBU_DESCRIBE, "ERROR: Describe error: %1"},
    {DBU_OPENERR, "ERROR: Open error: %1"},
    {DBU_CLOSERR, "ERROR: Close error: %1"},
    {DBU_EXECUTE, "ERROR: Execute error: %1"},
    {DBU_UPDATERR, "ERROR: Update error: %1"},
    {DBU_STATERR, "ERROR: Statement error: %1"},
    {DBU_NOSFU, "ERROR: The table cannot be opened for update: %1"},
    {DBU_BADCHAR, "ERROR: Invalid length in the type override of column %1."},
    {DBU_BADDT, "ERROR: The type override %2 of column %1 is not valid."},
    {DBU_NODATA, "NOTE: 0 rows affected."},
    {DBU_TABLE_CHANGED, "ERROR: The table %1 was replaced by another command while it was read: its rows are not "
                        "of the columns described. Read it again."},
    {status_of(0x141278A3u), "NOTE: 0 rows affected."},
    {status_of(0x10127832u), "WARNING: The statement ended with a message: %1"},
    {status_of(0x1012780Du), "WARNING: The delete ended with a message: %1"},
    {status_of(0x10127830u), "WARNING: The update ended with a message: %1"},
    {status_of(0x10927835u), "WARNING: The fetch ended with a message: %1"},
    {status_of(0x80127845u), "ERROR: The column %1 holds numbers, which its TIME type cannot take."},
    {status_of(0x80127846u), "ERROR: The column %1 holds numbers, which its DATE type cannot take."},
    {status_of(0x80127847u), "ERROR: The column %1 holds numbers, which its TIMESTAMP type cannot take."},
    {DBU_NOTRANSCODE, "ERROR: Some character data could not be transcoded for the data source."},
    {DBU_MODLOAD, "ERROR: The %1 engine cannot load the module %2."},
    {DBU_BUFFSIZE, "ERROR: The value of %1 must be between 0 and 32767."},
    {DBU_ISOCONN, "ERROR: This isolation level needs CONNECTION=UNIQUE."},
    {DBU_ISOSHARED, "ERROR: The isolation level cannot be set on a shared connection."},
    {DBU_PROMPT_CANCELLED, "ERROR: The connection was cancelled in the data-source prompt."},
    {DBU_CONNECT, "ERROR: CLI error trying to establish connection: %1"},
    {DBU_DISCONNECT, "ERROR: CLI disconnect failed: %1"},
    {DBU_NOENV, "ERROR: The ODBC environment could not be allocated."},
    {DBU_CONNCANCEL, "ERROR: The connection dialog was cancelled."},
    {DBU_LOGINTIMEOUT, "ERROR: The login time-out could not be set: %1"},
    {DBU_TEMPTABLES, "ERROR: This option is not valid for this data source."},
    {DBU_NOLOCK, "ERROR: The read lock NOLOCK is valid only for Microsoft SQL Server."},
    {DBU_TABLELOCK, "ERROR: The update lock type %1 is not valid for this data source."},
    {DBU_READISO, "ERROR: The %1 value %2 is not an isolation level that this data source offers."},
    {DBU_UPDATEISO, "ERROR: The %1 value %2 is not an isolation level that this data source offers."},
    {DBU_AUTOCOMMIT, "ERROR: AUTOCOMMIT=%1 cannot be set for this data source."},
    {DBU_BULKLOAD, "ERROR: BULKLOAD=YES is valid only for Azure Synapse."},
    {DBU_NOTE_COMMENTS, "NOTE: The option %1 has no effect in this context."},
    // Statuses whose failed ODBC call's message (with its SQLSTATE) is %1.
    {status_of(0x80127806u), "ERROR: The statement could not be prepared: %1"},
    {status_of(0x80127809u), "ERROR: Fetch error: %1"},
    {status_of(0x80127810u), "ERROR: A column could not be bound: %1"},
    {status_of(0x80127813u), "ERROR: The cursor name of the positioned delete could not be read: %1"},
    {status_of(0x8012781Fu), "ERROR: The row array of the block read could not be set: %1"},
    {status_of(0x80127820u), "ERROR: Fetch error: %1"},
    {status_of(0x80127824u), "ERROR: The text is no ODBC:: pseudo-command: %1"},
    {status_of(0x80127825u), "ERROR: The pseudo-command failed: %1"},
    {status_of(0x8012782Eu), "ERROR: No statement could be allocated: %1"},
    {status_of(0x80127831u), "ERROR: The rows could not be inserted: %1"},
    {status_of(0x10127831u), "WARNING: The insert ended with a message: %1"},
    {status_of(0x1012783Cu), "NOTE: The data source refused the row array; the rows are inserted one at a time."},
    {status_of(0x80127833u), "ERROR: The cursor type could not be set: %1"},
    {status_of(0x80127834u), "ERROR: The keyset size could not be set: %1"},
    {status_of(0x80127849u), "ERROR: The isolation level of a read thread's connection could not be set: %1"},
    {status_of(0x8012784Au), "ERROR: A read thread could not connect: %1"},
    {status_of(0x8012784Bu), "ERROR: REREAD_OK=NO asks for a stable read, which this isolation level or data source "
                             "cannot give."},
    {status_of(0x8012784Cu), "ERROR: This data source cannot rename a table."},
    {status_of(0x8012789Cu), "ERROR: BULKLOAD=YES is not possible for this data source."},
    {status_of(0x8012789Du), "ERROR: A BL_ option is given without BULKLOAD=YES."},
    {status_of(0x801278E5u), "ERROR: A character value could not be transcoded: %1"},
    {status_of(0x801278E6u), "ERROR: The TIME value %1 of column %2 is not a time of day (00:00:00 to 24:00:00); "
                             "the read stops."},
    {status_of(0x80121036u), "ERROR: A threaded read of this table has no partition column: %1."},
    {status_of(0x80121038u), "ERROR: The data source cannot partition a threaded read of this table: %1."},
    {status_of(0x803FC268u), "ERROR: The option value does not fit its area."},
    // A block fetch's messages: (count, text) for each of one to five diagnostics.
    {status_of(0x90927857u), "ERROR: Fetch error: %2"},
    {status_of(0x90927858u), "ERROR: Fetch error: %2 (and 1 more message)"},
    {status_of(0x90927859u), "ERROR: Fetch error: %2 (and 2 more messages)"},
    {status_of(0x9092785Au), "ERROR: Fetch error: %2 (and 3 more messages)"},
    {status_of(0x9092785Bu), "ERROR: Fetch error: %2 (and 4 or more messages)"},
    {status_of(0x10927857u), "WARNING: The fetch ended with a message: %2"},
    {status_of(0x10927858u), "WARNING: The fetch ended with messages: %2 (and 1 more)"},
    {status_of(0x10927859u), "WARNING: The fetch ended with messages: %2 (and 2 more)"},
    {status_of(0x1092785Au), "WARNING: The fetch ended with messages: %2 (and 3 more)"},
    {status_of(0x1092785Bu), "WARNING: The fetch ended with messages: %2 (and 4 or more)"},
    // The read road.
    {static_cast<status_t>(0x8012781Cu), "ERROR: Prepare error: %1 SQL statement: %2"},
    {-12345, "ERROR: The table does not exist: %1"},
    {static_cast<status_t>(0x8012788Eu), "ERROR: The bulk copy could not be ended: %1"},
    {status_of(0x8012790Au), "ERROR: The load through the external table failed: %1"},
    {status_of(0x1012790Au), "WARNING: The load through the external table ended with a message: %1"},
    {status_of(0x8012790Bu), "ERROR: BL_DATAFILE and BL_DELETE_DATAFILE cannot be used with a named pipe."},
    {status_of(0x8012790Cu), "ERROR: The external table could not be created: %1"},
    {status_of(0x8012790Du), "ERROR: The named pipe of the load failed: %1"},
    {status_of(0x8012790Eu), "ERROR: The value of column %1 lies outside the range of its type."},
    {status_of(0x80127910u), "ERROR: The data file %1 named by BL_DATAFILE exists already: the load neither "
                             "overwrites nor removes it. Name a file that does not exist, or remove it first."},
    {status_of(0x80127911u), "ERROR: The delimiter %1 of BL_DELIMITER cannot be used: the loader writes numbers, dates "
                             "and times with it, or it ends a line, quotes a value or is NUL, so it would split the "
                             "rows. Give another character, such as '|'."},
    {status_of(0x8012790Fu), "ERROR: The value of column %1 holds a NUL byte, which the data source cannot store in text."},
    {status_of(0x80004101u), "ERROR: No file is assigned to the file reference."},
    {status_of(0x80004102u), "ERROR: The file cannot be opened."},
    {status_of(0x80004103u), "ERROR: The file cannot be written."},
    {status_of(0x80004104u), "ERROR: The file cannot be closed."},
    {status_of(0x80004105u), "ERROR: The file cannot be removed."},
    {status_of(0x80004106u), "ERROR: The file request is malformed."},
    {status_of(0x80004107u), "ERROR: The file exists already; it is not overwritten."},
    {status_of(0x80121032u), "ERROR: The column number %1 is not a column of the table."},
    {status_of(0x80127817u), "ERROR: The column %1 is not in the table."},
    {status_of(0x8012102Au), "ERROR: The format is not valid for this column."},
    // Catalog pseudo-tables, key queries, keyed access and procedure calls.
    {status_of(0x80127811u), "ERROR: The table list could not be read: %1"},
    {status_of(0x80127816u), "ERROR: A key value could not be bound: %1"},
    {status_of(0x80127821u), "ERROR: The catalog function is not known."},
    {status_of(0x80127822u), "ERROR: No statement could be allocated for the catalog function: %1"},
    {status_of(0x80127823u), "ERROR: The catalog function failed: %1"},
    {status_of(0x80127843u), "ERROR: The argument %1 of SQLSpecialColumns is missing or not one of its keywords."},
    {status_of(0x80127844u), "ERROR: An argument of %1 is longer than 64 characters or lacks its closing quote."},
    {status_of(0x80121047u), "ERROR: No column of the table is the key column %1."},
    {status_of(0x80127854u), "ERROR: A procedure with parameters must be named with its schema on this data source."},
    {status_of(0x80127855u), "ERROR: The procedure call cannot take its parameter: %1."},
    {status_of(0x80127856u), "ERROR: The procedure call is ambiguous: %1."},
    // The bulk-copy insert.
    {status_of(0x8012788Du), "ERROR: The bulk copy could not be started: %1"},
    // The Azure Synapse staged load. A status pair X/X+1 is the same failure
    // with and without the toolkit's text of the underlying status.
    {status_of(0x80127990u), "ERROR: A character value holds a byte that begins no UTF-8 sequence: %1"},
    {status_of(0x80127991u), "ERROR: The data file %2 could not be assigned or opened."},
    {status_of(0x801279ADu), "ERROR: The value of %1 (%2) cannot name a place in the storage: an account, DNS suffix "
                             "or file system holds no /, no \\ and no .., a folder no \\ and no . or .. part."},
    {status_of(0x801279ACu), "ERROR: The value of column %1 holds the field delimiter %2 or a line end, or begins with a "
                             "double quote: the data file, written unquoted with BL_OPTIONS, cannot hold it as one "
                             "field. Add BL_USE_ESCAPE=YES (and a field quote to BL_OPTIONS), or leave BL_OPTIONS out."},
    {status_of(0x801279AEu), "ERROR: BL_OPTIONS names %1, but the load writes its data files with %2: COPY INTO "
                             "would split their rows otherwise than they are written. Give %3."},
    {status_of(0x80127992u), "ERROR: The host extension qxstring could not be loaded."},
    {status_of(0x80127993u), "ERROR: A string operation of the Azure load failed: %1"},
    {status_of(0x80127994u), "ERROR: A string operation of the Azure load failed."},
    {status_of(0x80127995u), "ERROR: A string object of the Azure load could not be created."},
    {status_of(0x80127996u), "ERROR: COPY INTO failed: %1"},
    {status_of(0x80127997u), "ERROR: The host extension qxezip could not be loaded."},
    {status_of(0x80127998u), "ERROR: A gzip data file could not be opened or closed: %1"},
    {status_of(0x80127999u), "ERROR: A gzip data file could not be opened or closed."},
    {status_of(0x8012799Au), "ERROR: A data file could not be uploaded to storage."},
    {status_of(0x8012799Bu), "ERROR: A rejected-rows file could not be copied from storage."},
    {status_of(0x8012799Cu), "ERROR: The value of BL_NUM_DATAFILES must be between 1 and 100."},
    {status_of(0x801279AFu), "ERROR: The value of BL_MAXERRORS must be 0 or more."},
    {status_of(0x8012799Du), "ERROR: The host extension qxioe could not be loaded."},
    {status_of(0x8012799Eu), "ERROR: A file could not be deleted from storage."},
    {status_of(0x8012799Fu), "ERROR: A toolkit or storage call of the Azure load failed: %1"},
    {status_of(0x801279A0u), "ERROR: A toolkit or storage call of the Azure load failed."},
    {status_of(0x801279A2u), "ERROR: Invalid value for BL_DELIMITER: give one ASCII character or a backslash and "
                             "three octal digits."},
    {status_of(0x801279A5u), "ERROR: The converter to UTF-8 could not be made."},
    {status_of(0x801279A6u), "ERROR: The GUID of the load's file names could not be made."},
    {status_of(0x801279A7u), "ERROR: The host extension qxazure could not be loaded."},
    {status_of(0x801279A8u), "ERROR: The Azure load needs the storage account name (BL_ACCOUNTNAME)."},
    {status_of(0x801279A9u), "ERROR: The Azure load needs the storage DNS suffix (BL_DNSSUFFIX)."},
    {status_of(0x801279AAu), "ERROR: The Azure load needs the storage file system (BL_FILESYSTEM)."},
    {status_of(0x801279D0u), "ERROR: The name %1 is no regular identifier and the data source has no identifier "
                             "quote to enclose it; it is not sent."},
    {status_of(0x801279E2u), "ERROR: The value of IN= (%1) is no table space name: give one name, or two joined by a "
                             "point."},
    {status_of(0x801279E1u), "ERROR: QUOTE_CHAR=%1 is not the data source's identifier quote (%2): give that or an "
                             "empty value."},
    {status_of(0x801279E0u), "ERROR: The name %1 is longer than the %2 bytes the data source takes for a table or "
                             "schema name; it is not sent."},
    {status_of(0x801279ABu), "ERROR: The value of AZURETENANTID or AZUREAUTHCACHELOC is longer than its area; it is "
                             "refused, not cut."},
    {status_of(0x801278EAu), "ERROR: The host extension qxsecure could not be loaded."},
    {status_of(0x80121099u), "ERROR: A character value could not be converted to UTF-8 (status %1)."},
    // Toolkit and host-extension statuses (the sign-in, storage, files, JSON).
    {status_of(0x97BFF811u), "NOTE: The sign-in to storage is pending: complete it as the log shows, then run the load "
                             "again."},
    {status_of(0x97BFF812u), "ERROR: No tenant for the sign-in to storage: set the option AZURETENANTID."},
    {status_of(0x97BFF813u), "ERROR: The identity platform refused the token or it expired."},
    {status_of(0x97BFF814u), "ERROR: The identity platform refused the device code."},
    {status_of(0x803FC190u), "ERROR: A host extension could not be loaded."},
    {status_of(0x803FC064u), "NOTE: End of data."},
    {status_of(0x80BFE801u), "ERROR: The file or path %1 does not exist."},
    {status_of(0x80BFE802u), "ERROR: A read, write or removal failed."},
    {status_of(0x80BFE803u), "ERROR: The request to the host extension is malformed."},
    {status_of(0x80BFE804u), "ERROR: The text could not be parsed."},
    {status_of(0x80BFE80Au), "NOTE: End of file."},
};

constexpr numbered_message k_numbered[] = {
    // Formats and informats.
    {204, 2, 2, "ERROR: The width specified for the %1 %2 is not valid."},
    {204, 3, 2, "ERROR: The number of decimals specified for the %1 %2 is not valid."},
    {204, 4, 2, "ERROR: The number of decimals for the %1 %2 must be less than the width."},
    {204, 5, 0, "format"},
    {204, 6, 0, "informat"},
    {204, 7, 1, "ERROR: The format %1 cannot be parsed."},
    // Describe and connection dialog of relational engines.
    {578, 60, 0, "Type the user name for the data source."},
    {578, 61, 0, "Password:"},
    {578, 62, 0, "Type the password of the user."},
    {578, 149, 1, "WARNING: The column %1 is not in the table; its type override is ignored."},
    // ODBC engines.
    {591, 79, 0, "NOTE: This ODBC driver cannot insert through a cursor; parameter arrays are used instead."},
    {591, 81, 0, "Schema/Owner"},
    {591, 86, 0, "WARNING: A BIGINT column is read as a double; values with more than 15 digits may lose precision."},
    {591, 88, 2, "WARNING: %2 value(s) of the column %1 were cut to fit the column's length in the host."},
    {591, 89, 3, "WARNING: The column %1 is created with a type that holds %3 fraction digits of a second, fewer "
                 "than the %2 its format gives: values with more are stored cut to %3."},
    {591, 95, 2, "WARNING: %1 changed: the table does not roll back (%2)."},
    {591, 201, 0, "ODBC Data Source Connection"},
    {591, 202, 0, "User name:"},
    {591, 204, 0, "Data source:"},
    {591, 205, 0, "Choose or type the name of an ODBC data source."},
};

}  // namespace

const char* status_text(int32_t status) {
    for (const auto& row : k_status_texts)
        if (row.status == status) return row.text;
    return nullptr;
}

const numbered_message* find_numbered_message(int32_t set, int32_t number) {
    for (const auto& row : k_numbered)
        if (row.set == set && row.number == number) return &row;
    return nullptr;
}

}  // namespace standin::detail
