// Status codes that cross the interfaces between the host, DRAVELLO and the
// two libraries. 0 is success, the high bit marks an error, positive values
// are warnings. Named once here; the texts live in the host's message catalog.
#pragma once
#include <cstdint>

using status_t = int32_t;

constexpr status_t status_of(uint32_t code) { return static_cast<status_t>(code); }

// Host statuses.
inline constexpr status_t X_ENOMEM = status_of(0x80000803u);
inline constexpr status_t X_ENOSUP = status_of(0x8000080Bu);
inline constexpr status_t X_WEOF = 0x801;
inline constexpr status_t X_ENOTSET = status_of(0x80002011u);       // environment variable not set
inline constexpr status_t X_OPTTRUNC = status_of(0x80006015u);      // option text truncated
inline constexpr status_t X_ABORT = status_of(0x80000805u);
inline constexpr status_t TC_TOOSMALL = status_of(0x803FE807u);     // transcoding destination too small
inline constexpr status_t TC_BADCHAR = status_of(0x803FE808u);      // untranscodable character
inline constexpr status_t TK_ENOMEM = status_of(0x803FC002u);       // toolkit out of memory
inline constexpr status_t TK_TIMEOUT = status_of(0x803FC006u);      // wait timed out
inline constexpr status_t NUM_TOO_WIDE = status_of(0x8000200Du);    // a number that does not fit its field
inline constexpr status_t NLS_NUMBUF_SMALL = status_of(0x803FE80Eu);  // number text needs more room (length reported)
inline constexpr status_t START_ENOMEM = 1016;                      // allocation failed while the engine starts

// The text library's own codes.
inline constexpr status_t TXT_EBADNAME = status_of(0x803FC003u);    // a null or empty variable name
inline constexpr status_t TXT_NOWAIT = status_of(0x803FC009u);      // no object to wait with
inline constexpr status_t TXT_CUTSHORT = status_of(0x803FC0C9u);    // formatted output cut short
inline constexpr status_t TXT_NONLS = status_of(0x803FC32Bu);       // the toolkit has no NLS service
inline constexpr status_t FORMAT_REJECTED = 2001;                   // a format check failed; its message is out

// Host-side statuses of the stand-in's own services.
inline constexpr status_t HOST_ENOTFOUND = status_of(0x80000810u);  // module, entry or vector not found
inline constexpr status_t HOST_EREFUSED = status_of(0x80000811u);   // the host refused the request
inline constexpr status_t HOST_EBADARG = status_of(0x80000812u);    // malformed request
inline constexpr status_t HOST_ENOFORMAT = status_of(0x80000813u);  // no such format or informat

// Option parsing (DRAVELLO's parser and the driver's validation).
inline constexpr status_t OPT_REFUSED = status_of(0x80003816u);     // option not valid for this engine/context
inline constexpr status_t OPT_BADVALUE = status_of(0x80003817u);    // option value malformed
inline constexpr status_t OPT_UNKNOWN = status_of(0x80003818u);     // option name unknown
inline constexpr status_t OPT_BADNUMBER = status_of(0x80003819u);   // option value not a number
inline constexpr status_t OPT_BADKEYWORD = status_of(0x8000381Au);  // value outside the option's keywords
inline constexpr status_t OPT_SYNTAX = status_of(0x8000381Bu);      // option text cannot be parsed
inline constexpr status_t OPT_BADYESNO = status_of(0x8000381Cu);    // value is not YES or NO
inline constexpr status_t OPT_NOVALUE = status_of(0x8000381Du);     // option given without "=" and a value
inline constexpr status_t OPT_NOTRANSCODE = status_of(0x8000381Eu); // value cannot be put into the DBMS encoding
inline constexpr status_t OPT_NULBYTE = status_of(0x8000381Fu);     // option text holds a NUL byte
inline constexpr status_t OPT_SECRETWORD = status_of(0x80003820u);  // a word follows a secret option's bare value

// DRAVELLO's external function lists (SQL_FUNCTIONS=EXTERNAL_...).
inline constexpr status_t DV_FNLIST_NOTFOUND = status_of(0x80003890u); // the data set does not exist
inline constexpr status_t DV_FNLIST_FORM = status_of(0x80003891u);     // a column the list needs is missing
inline constexpr status_t DV_FNLIST_ROW = status_of(0x80003892u);      // a row of the list is not valid
inline constexpr status_t DV_FNLIST_CHANGED = status_of(0x80003893u);  // the data set changed after the open
inline constexpr status_t DV_PROMPT_NOTERMINAL = status_of(0x80003894u); // no terminal to show the prompt on
inline constexpr status_t DV_NO_SUCH_COLUMN = status_of(0x80003895u);  // a requested column is not in the table
inline constexpr status_t DV_NOT_CONNECTED = status_of(0x80003896u);   // the library is not connected
inline constexpr status_t DV_WHERE_INVALID = status_of(0x800038B5u);   // a WHERE expression that cannot be read
inline constexpr status_t DV_PARTITIONS_REFUSED = status_of(0x800038B6u); // a threaded read's PARTITIONS or NO_PARTITION that cannot be used
inline constexpr status_t DV_COLUMN_TWICE = status_of(0x800038B7u);    // two columns of a new table share a name

// The driver's own codes (traces name them DBU_...).
inline constexpr status_t DBU_COMMIT = status_of(0x80127805u);
inline constexpr status_t DBU_DESCRIBE = status_of(0x80127807u);
inline constexpr status_t DBU_OPENERR = status_of(0x80127808u);
inline constexpr status_t DBU_CLOSERR = status_of(0x8012780Bu);
inline constexpr status_t DBU_EXECUTE = status_of(0x8012780Du);
inline constexpr status_t DBU_UPDATERR = status_of(0x80127812u);
inline constexpr status_t DBU_VALUE_NUL = status_of(0x8012790Fu);   // a text with a NUL byte its data source cannot hold: the row is refused
inline constexpr status_t DBU_STATERR = status_of(0x80127815u);
inline constexpr status_t DBU_NOSFU = status_of(0x80127827u);
inline constexpr status_t DBU_BADCHAR = status_of(0x80127836u);
inline constexpr status_t DBU_BADDT = status_of(0x80127837u);
inline constexpr status_t DBU_NODATA = status_of(0x801278A3u);
// Another command replaced the table between the describe of a read and its
// first row: the rows are not of the columns described. The host opens the
// table again from its describe; %1 the table.
inline constexpr status_t DBU_TABLE_CHANGED = status_of(0x801279F0u);
inline constexpr status_t DBU_NOTRANSCODE = status_of(0x80121008u);
inline constexpr status_t DBU_MODLOAD = status_of(0x80127848u);      // a module could not be loaded or bound
inline constexpr status_t DBU_BUFFSIZE = status_of(0x8012784Du);     // READBUFF / INSERTBUFF out of range
inline constexpr status_t DBU_ISOCONN = status_of(0x80127839u);      // isolation level needs CONNECTION=UNIQUE
inline constexpr status_t DBU_ISOSHARED = status_of(0x8012783Bu);    // isolation level on a shared connection
inline constexpr status_t DBU_PROMPT_CANCELLED = status_of(0x8012102Cu); // the user cancelled the data-source prompt
inline constexpr status_t DBU_NOTE_COMMENTS = 0x412785E;             // note: PRESERVE_COMMENTS outside its context

// Connect and disconnect of a library.
inline constexpr status_t DBU_CONNECT = status_of(0x80127803u);         // an ODBC call of the connect failed: %1
inline constexpr status_t DBU_DISCONNECT = status_of(0x80127804u);      // the disconnect failed: %1
inline constexpr status_t DBU_NOENV = status_of(0x80127840u);           // the ODBC environment cannot be allocated
inline constexpr status_t DBU_CONNCANCEL = status_of(0x80127841u);      // the driver's dialog was cancelled
inline constexpr status_t DBU_LOGINTIMEOUT = status_of(0x80127853u);    // LOGIN_TIMEOUT not accepted: %1
inline constexpr status_t DBU_TEMPTABLES = status_of(0x8012784Eu);      // a YES/NO option the DBMS does not accept
inline constexpr status_t DBU_NOLOCK = status_of(0x8012783Eu);          // read lock NOLOCK outside SQL Server
inline constexpr status_t DBU_TABLELOCK = status_of(0x8012781Bu);       // update lock %1 not offered
inline constexpr status_t DBU_READISO = status_of(0x80127819u);         // READ_ISOLATION_LEVEL %2 not offered
inline constexpr status_t DBU_UPDATEISO = status_of(0x8012782Bu);       // UPDATE_ISOLATION_LEVEL %2 not offered
inline constexpr status_t DBU_AUTOCOMMIT = status_of(0x8012781Eu);      // AUTOCOMMIT=%1 cannot be set
inline constexpr status_t DBU_BULKLOAD = status_of(0x8012789Eu);        // BULKLOAD=YES outside Azure Synapse

constexpr bool status_failed(status_t rc) { return rc < 0; }
