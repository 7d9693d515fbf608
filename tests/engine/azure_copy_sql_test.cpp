// The Azure Synapse loader's option look-up, storage paths and URLs, and
// the COPY INTO text with its log copy, from options parsed the way the
// host gives them.
#include <string>

#include "engine/bulk/azure_copy_sql.h"
#include "engine/bulk/azure_paths.h"
#include "engine/bulk/azure_status.h"
#include "records/option_names.h"
#include "tests/engine/options_fixture.h"

namespace {

using namespace options_test;

// A fixed GUID, so the error file name "ZORSRERR_" plus this GUID can be written verbatim into the
// golden COPY INTO texts below.
const std::string GUID = "01234567-89ab-cdef-0123-456789abcdef";
// The LIBNAME account, DNS suffix and file system that every URL is built from; the trailing space
// lets a test append more options to the same text.
const std::string ACCOUNT = "BL_ACCOUNTNAME=acct BL_DNSSUFFIX=dfs.example.net BL_FILESYSTEM=fs1 ";

class AzureOptions : public options_host {
protected:
    // Parses the LIBNAME text into a connection block, then the dataset text against that
    // connection, and returns pointers to both option tables. A failed parse is marked by EXPECT
    // but does not stop the test; a missing block gives a null pointer.
    azure_opts parse(const std::string& lib_text, const std::string& ds_text) {
        conn_block* conn = nullptr;
        EXPECT_EQ(library(lib_text, 0, &conn), 0) << lib_text;
        stmt_ctx* ctx = nullptr;
        EXPECT_EQ(dataset(ds_text, conn, &ctx), 0) << ds_text;
        return {conn ? &conn->libname_opts : nullptr, ctx ? &ctx->dataset_opts : nullptr};
    }
    // Builds COPY INTO for a fixed table and three quoted columns. The stub decoder rejects
    // "{ZOR1}bad" with AZ_TOOLKIT_FAILED. Any other secret decodes to "decoded'pw", whose quote
    // must come out doubled in the SQL.
    azure_copy_sql build(const azure_opts& o, uint8_t delimiter = 0x07, bool use_errfile = false) {
        azure_copy_inputs in;
        in.table = "\"dbo\".\"t\"";
        in.columns = {"\"a\"", "\"b\"", "\"c\""};
        in.delimiter = delimiter;
        in.use_errfile = use_errfile;
        in.err_name = "ZORSRERR_" + GUID;
        in.decode_secret = [](const std::string& enc, std::string* dec) {
            if (enc == "{ZOR1}bad") return AZ_TOOLKIT_FAILED;
            *dec = "decoded'pw";
            return status_t{0};
        };
        azure_copy_sql out;
        EXPECT_EQ(azsyn_build_copy(o, in, &out), 0);
        return out;
    }
};

// The dataset's BL_FOLDER outweighs the LIBNAME's. Options given only on the LIBNAME, such as the
// account and the timeout, are still found through the dataset look-up.
TEST_F(AzureOptions, LevelsAreWeighedAndDefaultsFillIn) {
    azure_opts o = parse(ACCOUNT + "BL_FOLDER=libdir BL_TIMEOUT=20", "BL_FOLDER=dsdir");
    EXPECT_EQ(azsyn_opt_text(o, LIB_BL_FOLDER, DS_BL_FOLDER), "dsdir");
    EXPECT_EQ(azsyn_opt_text(o, LIB_BL_ACCOUNTNAME, DS_BL_ACCOUNTNAME), "acct");
    EXPECT_EQ(azsyn_opt_number(o, LIB_BL_TIMEOUT, DS_BL_TIMEOUT), 20);
    // The LIBNAME default of the DNS suffix serves when nobody gives one.
    o = parse("BL_ACCOUNTNAME=acct", "");
    EXPECT_EQ(azsyn_opt_text(o, LIB_BL_DNSSUFFIX, DS_BL_DNSSUFFIX), "dfs.core.windows.net");
    // Unlike the DNS suffix, the folder has no default, so an unset folder gives nullopt.
    EXPECT_EQ(azsyn_opt_text(o, LIB_BL_FOLDER, DS_BL_FOLDER), std::nullopt);
    // An entry number beyond a level's table is not looked up there.
    EXPECT_EQ(azsyn_opt_lookup(o, AZ_NO_LIBNAME, 61), nullptr);
}

// Each row pairs a folder with its path and URL. A trailing slash is added once: "in/2024" and
// "in/2024/" give the same path. A leading slash stays in the path ("/x/") but is not doubled in
// the URL (fs1/x/).
TEST_F(AzureOptions, FolderPathsAndUrls) {
    struct row {
        const char* folder;  // "" = not given
        const char* path;
        const char* url;
    } rows[] = {
        {"", "/", "https://acct.dfs.example.net/fs1/"},
        {"/x", "/x/", "https://acct.dfs.example.net/fs1/x/"},
        {"in/2024", "in/2024/", "https://acct.dfs.example.net/fs1/in/2024/"},
        {"in/2024/", "in/2024/", "https://acct.dfs.example.net/fs1/in/2024/"},
    };
    for (const row& r : rows) {
        // BL_FOLDER is appended only when the row gives a folder, so the first row runs with none.
        const azure_opts o = parse(ACCOUNT + (*r.folder ? std::string("BL_FOLDER=") + r.folder : ""), "");
        EXPECT_EQ(azsyn_folder_path(o), r.path) << r.folder;
        std::string url;
        ASSERT_EQ(azsyn_file_url(o, 0, &url), 0);
        EXPECT_EQ(url, r.url) << r.folder;
        // With AZ_URL_FOLDER_ONLY the result is the folder path alone, the same text
        // azsyn_folder_path returned.
        ASSERT_EQ(azsyn_file_url(o, AZ_URL_FOLDER_ONLY, &url), 0);
        EXPECT_EQ(url, r.path);
        // The remote path always starts with exactly one slash: "/" is prefixed only when the
        // folder path lacks one.
        EXPECT_EQ(azsyn_remote_path(o, "f.dat"), std::string(r.path).starts_with('/') ? std::string(r.path) + "f.dat"
                                                                                    : "/" + std::string(r.path) + "f.dat");
    }
    std::string url;
    // Each missing piece of the URL has its own status: no account gives AZ_NO_ACCOUNT, no file
    // system gives AZ_NO_FILESYSTEM.
    EXPECT_EQ(azsyn_file_url(parse("BL_DNSSUFFIX=d BL_FILESYSTEM=f", ""), 0, &url), AZ_NO_ACCOUNT);
    EXPECT_EQ(azsyn_file_url(parse("BL_ACCOUNTNAME=a BL_DNSSUFFIX=d", ""), 0, &url), AZ_NO_FILESYSTEM);
    // With one file the name has no index. Otherwise the index follows a dash with two digits
    // ("07", "42"), and a true last argument adds ".gz".
    EXPECT_EQ(azsyn_data_file_name("B", 0, 1, false), "B.dat");
    EXPECT_EQ(azsyn_data_file_name("B", 7, 2, true), "B-07.dat.gz");
    EXPECT_EQ(azsyn_data_file_name("B", 42, 100, false), "B-42.dat");
}

TEST_F(AzureOptions, CopyIntoGoldenTexts) {
    const std::string head = "COPY INTO \"dbo\".\"t\" (\"a\",\"b\",\"c\") FROM ";
    struct golden {
        std::string lib, ds;
        uint8_t delimiter;
        bool errfile;
        std::string tail, log_tail;  // after the file list; log_tail "" = same
    } cases[] = {
        {ACCOUNT, "", 0x07, false, " with ( file_type='CSV', fieldterminator='0x07', rowterminator='0x0A' )", ""},
        // The octal form goes in as the user wrote it.
        {ACCOUNT + "BL_DELIMITER='\\174'", "", '|', false,
         " with ( file_type='CSV', fieldterminator='\\174', rowterminator='0x0A' )", ""},
        {ACCOUNT, "BL_MAXERRORS=10", 0x07, true,
         " with ( file_type='CSV', fieldterminator='0x07', rowterminator='0x0A', errorfile='/ZORSRERR_" + GUID +
             "', maxerrors=10 )",
         ""},
        {ACCOUNT + "BL_FOLDER=it's BL_IDENTITY='Shared Access Signature' BL_SECRET='s3''cr;t'", "", 0x07, true,
         " with ( file_type='CSV', fieldterminator='0x07', rowterminator='0x0A', errorfile='it''s/ZORSRERR_" + GUID +
             "', CREDENTIAL = ( IDENTITY = 'Shared Access Signature', SECRET = 's3''cr;t' ) )",
         " with ( file_type='CSV', fieldterminator='0x07', rowterminator='0x0A', errorfile='it''s/ZORSRERR_" + GUID +
             "', CREDENTIAL = ( IDENTITY = 'Shared Access Signature', SECRET = 'XXXX') )"},
        {ACCOUNT + "BL_IDENTITY='Managed Identity'", "", 0x07, false,
         " with ( file_type='CSV', fieldterminator='0x07', rowterminator='0x0A', CREDENTIAL = ( IDENTITY = 'Managed "
         "Identity' ) )",
         ""},
        {ACCOUNT + "BL_SECRET='{ZOR1}abc'", "", 0x07, false,
         " with ( file_type='CSV', fieldterminator='0x07', rowterminator='0x0A', CREDENTIAL = ( SECRET = "
         "'decoded''pw' ) )",
         " with ( file_type='CSV', fieldterminator='0x07', rowterminator='0x0A', CREDENTIAL = ( SECRET = 'XXXX') )"},
        {ACCOUNT + "BL_OPTIONS='FILE_TYPE=''CSV'', CREDENTIAL=(IDENTITY=''x'', SECRET=''top''''secret'')   '", "",
         0x07, false, " with (FILE_TYPE='CSV', CREDENTIAL=(IDENTITY='x', SECRET='top''secret') )",
         " with (FILE_TYPE='CSV', CREDENTIAL=(IDENTITY='x', SECRET='XXXX') )"},
        {ACCOUNT + "BL_OPTIONS='   '", "", 0x07, false, "", ""},
    };
    // Each case checks the executed SQL and its log copy. The log differs from the SQL only where
    // a secret literal is masked as 'XXXX'.
    for (const golden& g : cases) {
        const azure_opts o = parse(g.lib, g.ds);
        azure_copy_sql copy = build(o, g.delimiter, g.errfile);
        // The file list goes in after FROM as quoted literals, so the quote in "it's.dat" comes
        // out doubled.
        azsyn_insert_file_list(&copy, {"https://acct/fs1/x.dat", "https://acct/fs1/it's.dat"});
        const std::string files = "'https://acct/fs1/x.dat','https://acct/fs1/it''s.dat'";
        EXPECT_EQ(copy.sql, head + files + g.tail) << g.lib;
        EXPECT_EQ(copy.log, head + files + (g.log_tail.empty() ? g.tail : g.log_tail)) << g.lib;
        // Neither a BL_SECRET value nor a secret inside BL_OPTIONS may reach the log, whatever its
        // quoting or semicolons.
        EXPECT_EQ(copy.log.find("cr;t"), std::string::npos);
        EXPECT_EQ(copy.log.find("top"), std::string::npos);
    }
}

// An empty secret still writes its SECRET = '' part. A decoder failure is returned unchanged by
// azsyn_build_copy.
TEST_F(AzureOptions, EmptySecretStillWritesItsPartAndAFailedDecodeFailsTheBuild) {
    azure_copy_sql copy = build(parse(ACCOUNT + "BL_SECRET=''", ""));
    EXPECT_TRUE(copy.sql.ends_with(", CREDENTIAL = ( SECRET = '' ) )")) << copy.sql;
    azure_copy_inputs in;
    in.decode_secret = [](const std::string&, std::string*) { return AZ_TOOLKIT_FAILED; };
    azure_copy_sql out;
    EXPECT_EQ(azsyn_build_copy(parse(ACCOUNT + "BL_SECRET='{ZOR1}bad'", ""), in, &out), AZ_TOOLKIT_FAILED);
}

// Only the literal after a standalone SECRET keyword is masked, in either case; MYSECRET is kept.
// An unterminated literal still ends as a closed 'XXXX'.
TEST(AzureMaskSecrets, OnlyTheSecretLiteralGoes) {
    EXPECT_EQ(azsyn_mask_secrets("a, secret = 'x''y', b"), "a, secret = 'XXXX', b");
    EXPECT_EQ(azsyn_mask_secrets("MYSECRET='keep', SECRET='go"), "MYSECRET='keep', SECRET='XXXX'");
    EXPECT_EQ(azsyn_mask_secrets("no secrets here"), "no secrets here");
}

}  // namespace
