// The file layer under the armour commands: record files, text files, and the codes
// and messages every failure carries. Failures are injected in ways that hold for
// root: a path through a regular file, a name that is a folder, a link to /dev/full,
// and resource limits on file size and open files.
#include "filelayer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vorn::files {
namespace {

class FileLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-filelayer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static void Spit(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string dir_;
};

// Expects `action` to raise FileError with `code` and the message for it.
template <typename Action>
void ExpectFileError(int code, const std::string& message, Action action) {
    try {
        action();
        ADD_FAILURE() << "no FileError, expected code " << code;
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST(FileLayerCodes, MessagesOfTheRunTime) {
    // The run time's own messages; every other code is an I/O error with its number.
    const std::vector<std::pair<int, std::string>> rows = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {112, "I/O error 112"},
        {1117, "I/O error 1117"},
    };
    for (const auto& [code, message] : rows) {
        EXPECT_EQ(MessageForCode(code), message) << code;
        const FileError error(code);
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

TEST(FileLayerCodes, SystemErrorsMapOntoRunTimeCodes) {
    // What the same failure gives on Windows, where the run-time codes come from.
    const std::vector<std::pair<int, int>> rows = {
        {ENOENT, 2},   {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},  {EMFILE, 4},    {ENFILE, 4},
        {EACCES, 5},   {EPERM, 5},    {EROFS, 5},        {EISDIR, 5}, {EBUSY, 32},    {ETXTBSY, 32},
        {ENOSPC, 112}, {EDQUOT, 112}, {EFBIG, 112},      {EIO, 1117}, {ENXIO, ENXIO},
    };
    for (const auto& [err, code] : rows) EXPECT_EQ(CodeForErrno(err), code) << err;
}

TEST_F(FileLayerTest, WordsRoundTripThroughTwoByteRecords) {
    // More than one buffer's worth, so flushing in the middle is exercised.
    std::string words;
    for (int i = 0; i < 100000; ++i) {
        words.push_back(static_cast<char>(i & 0xFF));
        words.push_back(static_cast<char>((i >> 8) & 0xFF));
    }
    RecordFile out;
    out.Create(Path("w.tmp"), 2);
    for (std::size_t i = 0; i < words.size(); i += 2) out.Write(words.substr(i, 2));
    EXPECT_EQ(out.Size(), 100000u);
    out.Close();
    EXPECT_EQ(Slurp(Path("w.tmp")), words);

    RecordFile in;
    in.Open(Path("w.tmp"), 2);
    EXPECT_EQ(in.Size(), 100000u);
    std::string back(words.size(), '\0');
    in.ReadExact(back.data(), 100000);
    EXPECT_EQ(back, words);
    EXPECT_TRUE(in.Eof());
    char word[2];
    EXPECT_EQ(in.Read(word, 1), 0u);
    ExpectFileError(100, "Read beyond end of file", [&] { in.ReadExact(word, 1); });
    in.Close();
}

TEST_F(FileLayerTest, RecordCutShortByTheEndIsReadBeyondEnd) {
    Spit(Path("odd.tmp"), "abc");
    RecordFile in;
    in.Open(Path("odd.tmp"), 2);
    EXPECT_EQ(in.Size(), 1u);
    char word[2];
    in.ReadExact(word, 1);
    EXPECT_FALSE(in.Eof());
    ExpectFileError(100, "Read beyond end of file", [&] { in.ReadExact(word, 1); });
}

TEST_F(FileLayerTest, SeekReadAndAppendInOneFile) {
    // How a decoded byte sequence of odd length is made even: reopen, seek to the
    // end, append a filler.
    Spit(Path("d.tmp"), "0123456");
    RecordFile f;
    f.Open(Path("d.tmp"), 1);
    f.Seek(3);
    char c;
    f.ReadExact(&c, 1);
    EXPECT_EQ(c, '3');
    EXPECT_EQ(f.Position(), 4u);
    f.Write("x");  // overwrites '4' after the read-ahead was dropped
    EXPECT_EQ(f.Position(), 5u);
    f.ReadExact(&c, 1);
    EXPECT_EQ(c, '5');
    f.Seek(f.Size());
    EXPECT_TRUE(f.Eof());
    f.Write(" ");
    EXPECT_EQ(f.Size(), 8u);
    f.Close();
    EXPECT_EQ(Slurp(Path("d.tmp")), "0123x56 ");
}

TEST_F(FileLayerTest, CreateTruncatesAndLeavesTheOwnerOnlyMode) {
    const mode_t old_mask = ::umask(0);  // a lax mask must not widen the mode
    Spit(Path("old.tmp"), "the user's earlier text");
    ::chmod(Path("old.tmp").c_str(), 0644);
    for (const char* name : {"old.tmp", "new.tmp"}) {
        RecordFile f;
        f.Create(Path(name), 1);
        f.Close();
        struct stat st {};
        ASSERT_EQ(::stat(Path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        EXPECT_EQ(st.st_size, 0) << name;
    }
    ::umask(old_mask);
}

TEST_F(FileLayerTest, TextFileEndsEveryLineWithCrLf) {
    TextFile t;
    t.Create(Path("t.tmp"));
    t.WriteLine("VORN start--");
    t.WriteLine("");
    t.Write("raw\r\n");
    const std::string long_line(70000, 'x');  // larger than the buffer
    t.WriteLine(long_line);
    t.Close();
    EXPECT_EQ(Slurp(Path("t.tmp")), "VORN start--\r\n\r\nraw\r\n" + long_line + "\r\n");
    EXPECT_EQ(ReadWholeFile(Path("t.tmp")), Slurp(Path("t.tmp")));
}

TEST_F(FileLayerTest, NamesThatCannotBeFilesAreReported) {
    Spit(Path("plain"), "x");
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    struct Row {
        const char* what;
        std::string name;
        int code;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"folder that does not exist", Path("none/x.tmp"), 2, "File not found"},
        {"path through a regular file", Path("plain/x.tmp"), 3, "Invalid filename"},
        {"a name that is a folder", Path("folder"), 5, "File access denied"},
        {"an empty name", "", 3, "Invalid filename"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ExpectFileError(row.code, row.message, [&] {
            RecordFile f;
            f.Create(row.name, 2);
        });
        ExpectFileError(row.code, row.message, [&] {
            TextFile f;
            f.Create(row.name);
        });
    }
    ExpectFileError(2, "File not found", [&] {
        RecordFile f;
        f.Open(Path("missing.tmp"), 1);
    });
    ExpectFileError(2, "File not found", [&] { (void)ReadWholeFile(Path("missing.tmp")); });
    ExpectFileError(2, "File not found", [&] { Delete(Path("missing.tmp")); });
    ExpectFileError(5, "File access denied", [&] { Delete(Path("folder")); });
    EXPECT_FALSE(TryDelete(Path("folder")));
    struct stat st {};
    EXPECT_EQ(::stat(Path("folder").c_str(), &st), 0) << "a folder must never be deleted";
    EXPECT_TRUE(TryDelete(Path("plain")));
    EXPECT_NE(::stat(Path("plain").c_str(), &st), 0);
}

TEST_F(FileLayerTest, FullDeviceFailsAtFlushAndClose) {
    ASSERT_EQ(::symlink("/dev/full", Path("full.tmp").c_str()), 0);
    {
        // A small write stays in the buffer; Close reports the failed flush.
        TextFile t;
        t.Create(Path("full.tmp"));
        t.WriteLine("secret");
        ExpectFileError(112, "I/O error 112", [&] { t.Close(); });
        EXPECT_FALSE(t.is_open());
    }
    {
        // A large write fails at once.
        RecordFile r;
        r.Create(Path("full.tmp"), 2);
        ExpectFileError(112, "I/O error 112", [&] { r.Write(std::string(200000, 'w')); });
    }
    {
        // Leaving the scope with a pending write must not throw.
        RecordFile r;
        r.Create(Path("full.tmp"), 1);
        r.Write("abc");
    }
}

TEST_F(FileLayerTest, FileSizeLimitIsADiskFull) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ExpectFileError(112, "I/O error 112", [&] {
        RecordFile r;
        r.Create(Path("big.tmp"), 2);
        for (int i = 0; i < 100; ++i) r.Write(std::string(2000, 'w'));
        r.Close();
    });
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(FileLayerTest, OpenFileLimitIsTooManyOpenFiles) {
    // The sanitizer build checks an object's dynamic type through a pipe the first time
    // it meets that type; with every descriptor taken that check itself fails. Meet the
    // error type once while descriptors are free.
    EXPECT_EQ(FileError(4).code(), 4);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 32;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    std::vector<std::unique_ptr<RecordFile>> files;
    int code = 0;
    std::string message;
    try {
        for (int i = 0; i < 64; ++i) {
            files.push_back(std::make_unique<RecordFile>());
            files.back()->Create(Path("f" + std::to_string(i)), 1);
        }
    } catch (const FileError& e) {
        code = e.code();
        message = e.what();
    }
    files.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(message, "Too many open files");
}

TEST_F(FileLayerTest, ClosedFileCannotBeUsed) {
    RecordFile f;
    f.Create(Path("c.tmp"), 1);
    f.Close();
    f.Close();  // closing twice is harmless
    ExpectFileError(103, "I/O error 103", [&] { f.Write("a"); });
    char c;
    ExpectFileError(103, "I/O error 103", [&] { (void)f.Read(&c, 1); });
}

}  // namespace
}  // namespace vorn::files
