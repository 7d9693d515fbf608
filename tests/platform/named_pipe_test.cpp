// The host's named pipes as FIFOs and its sequential files: what the
// loaders' data objects rely on, exercised with a real reader thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/host_files.h"
#include "tests/platform/host_test_support.h"

namespace {

using namespace std::chrono_literals;

class NamedPipe : public HostTest {
protected:
    int32_t create(const std::string& path, host_pipe* p) {
        return host_call<svc::pipe_create>(hv, path.c_str(), PIPE_OPEN_OUTBOUND, PIPE_MODE_BYTE_NOWAIT, 1, 8200, 0,
                                           10000, p);
    }
};

// Reads everything until the writer closes.
std::string read_all(const std::string& fifo) {
    const int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return "<open failed>";
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
    close(fd);
    return all;
}

TEST_F(NamedPipe, PrivateFifoConnectsOnlyOnceAReaderIsThereAndCarriesEveryByte) {
    watchdog guard{60s};
    host_pipe p = HOST_PIPE_NONE;
    ASSERT_EQ(create("\\\\.\\pipe\\BL_T_1", &p), 0);
    const std::string fifo = standin::pipe_fifo_path("\\\\.\\pipe\\BL_T_1");
    ASSERT_FALSE(fifo.empty());
    struct stat st{};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string folder = standin::pipe_folder_path();
    EXPECT_EQ(fifo, folder + "/BL_T_1");
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.find("XXXXXX"), std::string::npos);

    EXPECT_EQ(host_call<svc::pipe_connect>(hv, p), PIPE_ERR_LISTENING);
    int32_t written = -1;
    EXPECT_EQ(host_call<svc::pipe_write>(hv, p, "x", 1, &written), PIPE_ERR_LISTENING);

    // Far more than the FIFO holds: the writer must wait for the reader.
    std::string payload;
    for (int i = 0; payload.size() < 1'000'000; ++i) payload += std::to_string(i) + "|row\n";
    std::string got;
    std::thread reader([&] { got = read_all(fifo); });
    int32_t rc = PIPE_ERR_LISTENING;
    for (int i = 0; i < 2000 && rc == PIPE_ERR_LISTENING; ++i) {
        rc = host_call<svc::pipe_connect>(hv, p);
        if (rc == PIPE_ERR_LISTENING) std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(host_call<svc::pipe_connect>(hv, p), PIPE_ERR_CONNECTED);
    EXPECT_EQ(host_call<svc::pipe_write>(hv, p, payload.data(), static_cast<int32_t>(payload.size()), &written), 0);
    EXPECT_EQ(written, static_cast<int32_t>(payload.size()));
    EXPECT_EQ(host_call<svc::pipe_flush>(hv, p), 0);
    EXPECT_EQ(host_call<svc::pipe_close>(hv, p), 0);
    reader.join();
    EXPECT_EQ(got, payload);
    EXPECT_NE(access(fifo.c_str(), F_OK), 0) << "the FIFO stays after the close";
    EXPECT_EQ(standin::pipes_open(), 0);
}

TEST_F(NamedPipe, WriteFailsWithoutSignalOnceTheReaderHasGone) {
    watchdog guard{60s};
    host_pipe p = HOST_PIPE_NONE;
    ASSERT_EQ(create("\\\\.\\pipe\\gone", &p), 0);
    const std::string fifo = standin::pipe_fifo_path("\\\\.\\pipe\\gone");
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(host_call<svc::pipe_connect>(hv, p), 0);
    close(fd);
    int32_t written = -1;
    EXPECT_EQ(host_call<svc::pipe_write>(hv, p, "abc", 3, &written), PIPE_ERR_NO_DATA);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(host_call<svc::pipe_close>(hv, p), 0);
}

TEST_F(NamedPipe, RefusesWhatItCannotServe) {
    host_pipe p = HOST_PIPE_NONE;
    for (const char* bad : {"BL_T_1", "\\\\.\\pipe\\", "\\\\.\\pipe\\a/b", "\\\\.\\pipe\\..", "/tmp/x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(create(bad, &p), PIPE_ERR_INVALID_NAME);
        EXPECT_EQ(p, HOST_PIPE_NONE);
    }
    ASSERT_EQ(create("\\\\.\\pipe\\twice", &p), 0);
    host_pipe second = HOST_PIPE_NONE;
    EXPECT_EQ(create("\\\\.\\pipe\\twice", &second), PIPE_ERR_ALREADY_EXISTS);
    EXPECT_EQ(host_call<svc::pipe_close>(hv, p), 0);
    EXPECT_EQ(host_call<svc::pipe_close>(hv, p), PIPE_ERR_INVALID_HANDLE);
    EXPECT_EQ(host_call<svc::pipe_connect>(hv, p), PIPE_ERR_INVALID_HANDLE);
}

TEST_F(NamedPipe, HostSleepCountsInsteadOfWaitingWhenVirtual) {
    standin::sleep_virtual(true);
    const auto before = std::chrono::steady_clock::now();
    host_call<svc::sleep>(hv, 60000, 0, 0);
    host_call<svc::sleep>(hv, 1000, 0, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(standin::slept_milliseconds(), 61000);
    standin::sleep_virtual(false);
}

// A loader sleeps between connects: its sleep ends once the reader opens the
// pipe it created (the next connect answers "connected"), while a sleep of
// any other thread, or one with no reader coming, lasts its full time.
TEST_F(NamedPipe, SleepOfThePipesCreatorEndsWhenItsReaderOpens) {
    watchdog guard{60s};
    host_pipe p = HOST_PIPE_NONE;
    ASSERT_EQ(create("\\\\.\\pipe\\early", &p), 0);
    const std::string fifo = standin::pipe_fifo_path("\\\\.\\pipe\\early");
    auto before = std::chrono::steady_clock::now();
    host_call<svc::sleep>(hv, 150, 0, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 150ms) << "no reader came, yet the sleep ended early";

    std::string got;
    std::thread reader([&] {
        std::this_thread::sleep_for(50ms);
        got = read_all(fifo);
    });
    before = std::chrono::steady_clock::now();
    host_call<svc::sleep>(hv, 20000, 0, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    std::thread other([&] {
        const auto start = std::chrono::steady_clock::now();
        host_call<svc::sleep>(hv, 150, 0, 0);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "the sleep of another thread ended early";
    });
    other.join();
    EXPECT_EQ(host_call<svc::pipe_connect>(hv, p), PIPE_ERR_CONNECTED);
    int32_t written = -1;
    EXPECT_EQ(host_call<svc::pipe_write>(hv, p, "row\n", 4, &written), 0);
    EXPECT_EQ(host_call<svc::pipe_close>(hv, p), 0);
    reader.join();
    EXPECT_EQ(got, "row\n");
}

class HostFiles : public HostTest {};

TEST_F(HostFiles, WritesInUnitsThroughItsOwnReferenceAndDeletesTheFile) {
    char temp[] = "/tmp/kst-files-XXXXXX";
    ASSERT_NE(mkdtemp(temp), nullptr);
    const std::string path = std::string(temp) + "\\data.dat";  // a Windows separator is mapped
    char ref[9] = "        ";
    ASSERT_EQ(host_call<svc::fileref_assign>(hv, ref, hv->task, "DISK    ", path.data(),
                                             static_cast<int32_t>(path.size()), 0),
              0);
    EXPECT_NE(std::string(ref, 8), "        ");
    char other[9] = "        ";
    ASSERT_EQ(host_call<svc::fileref_assign>(hv, other, hv->task, "DISK    ", "x.dat", 5, 0), 0);
    EXPECT_NE(std::string(ref, 8), std::string(other, 8));
    EXPECT_EQ(host_call<svc::fileref_clear>(hv, other, hv->task, 0, 0x7FFFFFFF), 0);

    const host_file_attrs attrs{FILE_ATTR_KIND_SEQUENTIAL, FILE_ATTR_ACCESS_OUTPUT, 8, 0};
    host_file* f = nullptr;
    ASSERT_EQ(host_call<svc::file_open>(hv, &f, ref, hv->task, &attrs), 0);
    int32_t unit = 0;
    ASSERT_EQ(host_call<svc::file_info>(hv, f, ref, hv->task, FILE_INFO_WRITE_UNIT, 0, &unit), 0);
    EXPECT_EQ(unit, 8);
    EXPECT_EQ(host_call<svc::file_write>(hv, f, "0123456789ab", 12), FILE_PARTIAL_WRITE);
    EXPECT_EQ(host_call<svc::file_write>(hv, f, "89ab", 4), 0);
    EXPECT_EQ(host_call<svc::file_close>(hv, f), 0);
    const std::string file = std::string(temp) + "/data.dat";
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "0123456789ab");
    EXPECT_EQ(host_call<svc::fileref_delete>(hv, ref, hv->task, 0, 0x7FFFFFFF), 0);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    EXPECT_EQ(host_call<svc::fileref_delete>(hv, ref, hv->task, 0, 0x7FFFFFFF), FILE_ENOREF);
    EXPECT_EQ(host_call<svc::file_open>(hv, &f, ref, hv->task, &attrs), FILE_ENOREF);
    EXPECT_EQ(standin::files_open(), 0);
    rmdir(temp);
}

}  // namespace
