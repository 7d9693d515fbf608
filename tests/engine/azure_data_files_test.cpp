// The data files of an Azure Synapse load against the host file and gzip
// stand-ins: writes that take one buffer at a time, a failed open naming its
// path, and a failed gzip close keeping the toolkit's text.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/bulk/azure_data_files.h"
#include "engine/bulk/azure_status.h"
#include "host/host_files.h"
#include "host/module_globals.h"
#include "platform/host/extensions.h"
#include "tests/engine/options_fixture.h"

namespace fs = std::filesystem;

namespace {

template <class T>
T* load(const char16_t* name) {
    const std::u16string n(name);
    return reinterpret_cast<T*>(
        standin::ext::load(reinterpret_cast<const uint16_t*>(n.c_str()), static_cast<int32_t>(n.size()), nullptr));
}

// Reads the whole file in binary mode, so line ends and NUL bytes come back unchanged; a file that
// cannot be opened reads as an empty string.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AzureDataFiles : public options_test::options_host {
protected:
    void SetUp() override {
        options_host::SetUp();
        // The folder name joins the process id and the test name, so two processes running the
        // suite, or two tests, never share a folder; remove_all first clears what an earlier run
        // under the same name left.
        dir_ = fs::temp_directory_path() / ("azfiles_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ioe_ = load<qxioe>(u"qxioe");
        ASSERT_NE(ioe_, nullptr);
        files_.ioe = ioe_;
        // The data file names are appended straight onto local_dir, which is why it ends in a
        // slash; the tests then find them as dir_/ZORSRBL_guid-NN.dat.
        files_.local_dir = dir_.string() + "/";
        files_.base = "ZORSRBL_guid";
        files_.hv = module_state().host;
        files_.tk = module_state().toolkit;
    }
    void TearDown() override {
        // The data files are closed before ioe_ is released because files_.ioe points at it; the
        // zip writer is released only when a test loaded one.
        azsyn_close_data_files(&files_);
        if (files_.zip) files_.zip->base.ops->release(&files_.zip->base);
        ioe_->base.ops->release(&ioe_->base);
        fs::remove_all(dir_);
        options_host::TearDown();
    }
    fs::path dir_;
    qxioe* ioe_ = nullptr;
    azure_data_files files_;
};

TEST_F(AzureDataFiles, APlainWriteTakesOneBufferAndTheRestIsWrittenAgain) {
    const std::u16string path = azsyn_utf16((dir_ / "small").string());
    // The 4 in the open record caps each write at four bytes, so the 10-byte write below stores
    // only "0123" and reports FILE_PARTIAL_WRITE.
    ioe_open_record rec{{'D', 'I', 'S', 'K', ' ', ' ', ' ', ' '}, 4, IOE_WRITE_REPLACE};
    int32_t st = 0;
    ioe_file* f = ioe_->ops->open(&ioe_->base, reinterpret_cast<const uint16_t*>(path.c_str()), &rec, "t", &st);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ioe_->ops->write(f, "0123456789", 10), FILE_PARTIAL_WRITE);
    // Three more writes: 4 bytes, then 2 that fit.
    EXPECT_EQ(azsyn_write_file(ioe_, f, "abcdef", 6, 4), 0);
    // A unit that leaves no rest cannot be a partial write: refused, not looped on.
    EXPECT_EQ(azsyn_write_file(ioe_, f, "0123456789", 10, 0), QX_IO_FAILED);
    EXPECT_EQ(ioe_->ops->close(f), 0);
    // Traced: the plain write stores 0123, the six-byte call stores abcd and then ef, and the
    // unit-0 call stores 0123 once before its partial result is refused, giving 0123abcdef0123.
    EXPECT_EQ(contents(dir_ / "small"), "0123abcdef0123");
}

TEST_F(AzureDataFiles, ARowLongerThanTheBufferReachesItsFileWhole) {
    ASSERT_EQ(azsyn_open_data_files(&files_, 2, 100), 0);
    // The requested 100 is below AZ_MIN_BUFFER, so the write unit is raised to that minimum.
    EXPECT_EQ(files_.write_unit, AZ_MIN_BUFFER);
    // Two and a half buffers: the grown buffer's flush takes three writes.
    std::string line(AZ_MIN_BUFFER * 5 / 2, 'x');
    // A letter every 997 bytes makes the content vary along the row, so a chunk written twice or
    // out of order would not compare equal.
    for (size_t i = 0; i < line.size(); i += 997) line[i] = static_cast<char>('a' + i % 26);
    line.back() = '\n';
    // With two files the rows take the flushes in turn: "first" lands in -00 and the long row in
    // -01.
    ASSERT_EQ(azsyn_append_row(&files_, "first\n"), 0);
    ASSERT_EQ(azsyn_append_row(&files_, line), 0);
    ASSERT_EQ(azsyn_close_data_files(&files_), 0);
    EXPECT_EQ(contents(dir_ / "ZORSRBL_guid-00.dat"), "first\n");
    // EXPECT_TRUE keeps a failure from printing the two and a half buffers of text.
    EXPECT_TRUE(contents(dir_ / "ZORSRBL_guid-01.dat") == line);
}

TEST_F(AzureDataFiles, AFileThatCannotBeOpenedNamesItsPathAndLeavesNothing) {
    standin::trace_switch(TRACE_DRIVER, true);
    // Drains the trace so the next take holds only what this open writes.
    standin::trace_take();
    // The second file's name is taken by a folder.
    fs::create_directories(dir_ / "ZORSRBL_guid-01.dat");
    // File -00 opens, then -01 fails because a folder holds its name; the trace counts from 1, so
    // -01 is reported as data file 2.
    EXPECT_EQ(azsyn_open_data_files(&files_, 3, 100), AZ_DATAFILE_OPEN);
    const std::string path = (dir_ / "ZORSRBL_guid-01.dat").string();
    EXPECT_NE(standin::status_message(AZ_DATAFILE_OPEN).find(path), std::string::npos)
        << standin::status_message(AZ_DATAFILE_OPEN);
    const auto trace = standin::trace_take();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "SQLSRV: open_local_files_for_output: failed to open data file 2"),
              trace.end());
    // The file opened before the failure is removed and the file list left empty.
    EXPECT_FALSE(fs::exists(dir_ / "ZORSRBL_guid-00.dat"));
    EXPECT_TRUE(files_.files.empty());

    // A name that is not well-formed is refused, not changed into another.
    files_.base = "ZORSRBL_\xC3";
    EXPECT_EQ(azsyn_open_data_files(&files_, 1, 100), AZ_TOOLKIT_NOTEXT);
    const auto trace2 = standin::trace_take();
    EXPECT_NE(std::find(trace2.begin(), trace2.end(),
                        "SQLSRV: open_local_files_for_output: failed to transcode filename 1"),
              trace2.end());
    standin::trace_switch(TRACE_DRIVER, false);
}

// A gzip writer whose close fails with a toolkit status.
qxezip_ops g_failing_close;
qxezip_ops g_real_zip;

TEST_F(AzureDataFiles, AFailedGzipCloseKeepsTheToolkitsText) {
    files_.zip = load<qxezip>(u"qxezip");
    ASSERT_NE(files_.zip, nullptr);
    // Copies the real table first, so every operation but close stays the toolkit's own.
    g_real_zip = *files_.zip->ops;
    g_failing_close = g_real_zip;
    g_failing_close.close = [](ezip_writer* w, host_status_service* svc) {
        // The real close still runs, so the writer is finished before the failure is reported.
        g_real_zip.close(w, svc);
        return QX_IO_FAILED;
    };
    const qxezip_ops* real = files_.zip->ops;
    ASSERT_EQ(azsyn_open_data_files(&files_, 2, 100), 0);
    // Swapped in only after the open, which needs the real operations; restored below before
    // TearDown uses the writer again.
    files_.zip->ops = &g_failing_close;
    standin::trace_switch(TRACE_DRIVER, true);
    standin::trace_take();
    EXPECT_EQ(azsyn_close_data_files(&files_), AZ_GZIP_FAILED);
    files_.zip->ops = real;
    const std::string text = standin::status_message(AZ_GZIP_FAILED);
    // The message's %1 has been filled, and it is longer than the bare template, so the toolkit's
    // own text was kept.
    EXPECT_EQ(text.find("%1"), std::string::npos) << text;
    EXPECT_GT(text.size(), std::string("ERROR: A gzip data file could not be opened or closed: ").size()) << text;
    const auto trace = standin::trace_take();
    // Both zip files are reported, so the close goes on after the first failure.
    for (const char* line : {"SQLSRV: close_local_files: failed to close zip file 1",
                             "SQLSRV: close_local_files: failed to close zip file 2"})
        EXPECT_NE(std::find(trace.begin(), trace.end(), line), trace.end()) << line;
    standin::trace_switch(TRACE_DRIVER, false);
}

}  // namespace
