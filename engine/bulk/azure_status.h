// The Azure Synapse loader's statuses.
#pragma once
#include "host/status_codes.h"

inline constexpr status_t AZ_BAD_BYTES = status_of(0x80127990u);       // a byte that begins no UTF-8 sequence
// A value that a data file written unquoted cannot hold as one field.
inline constexpr status_t AZ_VALUE_SPLITS_ROW = status_of(0x801279ACu);
inline constexpr status_t AZ_STRING_FAILED = status_of(0x80127993u);   // a text or path operation failed
inline constexpr status_t AZ_STRING_NOTEXT = status_of(0x80127994u);
inline constexpr status_t AZ_NO_STRING = status_of(0x80127995u);
inline constexpr status_t AZ_COPY_FAILED = status_of(0x80127996u);     // COPY INTO failed; its message is the text
inline constexpr status_t AZ_NO_QXEZIP = status_of(0x80127997u);
inline constexpr status_t AZ_GZIP_FAILED = status_of(0x80127998u);     // a gzip file's open or close; toolkit text
inline constexpr status_t AZ_GZIP_NOTEXT = status_of(0x80127999u);
inline constexpr status_t AZ_UPLOAD_FAILED = status_of(0x8012799Au);
inline constexpr status_t AZ_ERRFILE_FAILED = status_of(0x8012799Bu);  // the rejected rows could not be copied back
inline constexpr status_t AZ_DATAFILES_RANGE = status_of(0x8012799Cu); // BL_NUM_DATAFILES outside 1 to 100
inline constexpr status_t AZ_MAXERRORS_RANGE = status_of(0x801279AFu); // BL_MAXERRORS below 0
inline constexpr status_t AZ_TOOLKIT_FAILED = status_of(0x8012799Fu);  // sign-in, transcoding, secret decoding
inline constexpr status_t AZ_TOOLKIT_NOTEXT = status_of(0x801279A0u);
inline constexpr status_t AZ_NO_QXIOE = status_of(0x8012799Du);
inline constexpr status_t AZ_NO_QXSTRING = status_of(0x80127992u);
inline constexpr status_t AZ_BAD_DELIMITER = status_of(0x801279A2u);
inline constexpr status_t AZ_NO_GUID = status_of(0x801279A6u);
inline constexpr status_t AZ_NO_UTF8 = status_of(0x801279A5u);
inline constexpr status_t AZ_NO_QXAZURE = status_of(0x801279A7u);
inline constexpr status_t AZ_NO_ACCOUNT = status_of(0x801279A8u);
inline constexpr status_t AZ_NO_DNSSUFFIX = status_of(0x801279A9u);
inline constexpr status_t AZ_NO_FILESYSTEM = status_of(0x801279AAu);
inline constexpr status_t AZ_NO_QXSECURE = status_of(0x801278EAu);
// BL_ACCOUNTNAME, BL_DNSSUFFIX, BL_FILESYSTEM or BL_FOLDER would name a
// place outside the storage's own (a separator, a backslash, ".."): the
// option and its value are the texts.
inline constexpr status_t AZ_UNSAFE_STORAGE_NAME = status_of(0x801279ADu);
// BL_OPTIONS names a field or row terminator other than the data files'
// own: its piece, the files' terminator and what to give are the texts.
inline constexpr status_t AZ_TERMINATOR_CLASH = status_of(0x801279AEu);
// AZURETENANTID or AZUREAUTHCACHELOC longer than its area: refused rather
// than cut, since a cut folder would put the tokens somewhere else.
inline constexpr status_t AZ_SETTING_TOO_LONG = status_of(0x801279ABu);
