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
#include <filesystem>
#include <fstream>
#include <functional>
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
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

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
        {ENOENT, 2},   {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},  {EMFILE, 4},  {ENFILE, 4},
        {EACCES, 5},   {EPERM, 5},    {EROFS, 5},        {EISDIR, 5}, {EBUSY, 32},  {ETXTBSY, 32},
        {ENOSPC, 112}, {EDQUOT, 112}, {EFBIG, 112},      {EIO, 1117}, {EEXIST, 80}, {ENXIO, ENXIO},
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

    // Opened again through the same object, as the commands do between their steps.
    out.Open(Path("w.tmp"), 2);
    EXPECT_EQ(out.Size(), 100000u);
    std::string back(words.size(), '\0');
    out.ReadExact(back.data(), 100000);
    EXPECT_EQ(back, words);
    RecordFile& in = out;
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
    ExpectFileError(100, "Read beyond end of file", [&] { in.ReadExact(word, 1); });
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
    EXPECT_EQ(t.ReadBack(), Slurp(Path("t.tmp")));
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
    EXPECT_FALSE(TryDelete(Path("folder")));
    struct stat st {};
    EXPECT_EQ(::stat(Path("folder").c_str(), &st), 0) << "a folder must never be deleted";
    EXPECT_TRUE(TryDelete(Path("plain")));
    EXPECT_NE(::stat(Path("plain").c_str(), &st), 0);
}

TEST_F(FileLayerTest, FailedFlushIsReportedByClose) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        // A small write stays in the buffer; Close reports the failed flush and the
        // file is closed all the same.
        TextFile t;
        t.Create(Path("small.tmp"));
        t.WriteLine("secret");
        ExpectFileError(112, "I/O error 112", [&] { t.Close(); });
        ExpectFileError(103, "I/O error 103", [&] { t.Write("more"); });
    }
    {
        // Leaving the scope with a pending write must not throw.
        RecordFile r;
        r.Create(Path("small.tmp"), 1);
        r.Write("abcdefgh");
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);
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

TEST_F(FileLayerTest, CreateRemovesWhatStandsAtTheNameWithoutOpeningIt) {
    // What another user may plant at a scratch name in a folder both can write to.
    // Each must be removed by name and replaced by a new file of the owner's alone;
    // the user's letter behind a link is neither written nor made owner-only.
    struct Row {
        const char* what;
        std::function<void(const std::string&)> plant;
    };
    const std::vector<Row> rows = {
        {"symbolic link to the user's file",
         [&](const std::string& at) {
             ASSERT_EQ(::symlink(Path("letter").c_str(), at.c_str()), 0);
         }},
        {"hard link to the user's file",
         [&](const std::string& at) { ASSERT_EQ(::link(Path("letter").c_str(), at.c_str()), 0); }},
        {"FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
        {"link to /dev/null",
         [](const std::string& at) { ASSERT_EQ(::symlink("/dev/null", at.c_str()), 0); }},
        {"dangling link",
         [&](const std::string& at) {
             ASSERT_EQ(::symlink(Path("nowhere").c_str(), at.c_str()), 0);
         }},
    };
    ::alarm(20);  // a FIFO that is opened would block for good
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Spit(Path("letter"), "the user's letter");
        ASSERT_EQ(::chmod(Path("letter").c_str(), 0644), 0);
        row.plant(Path("s.tmp"));
        TextFile t;
        t.Create(Path("s.tmp"));
        t.WriteLine("payload");
        t.Close();
        struct stat st {};
        ASSERT_EQ(::lstat(Path("s.tmp").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(Slurp(Path("s.tmp")), "payload\r\n");
        EXPECT_EQ(Slurp(Path("letter")), "the user's letter");
        ASSERT_EQ(::stat(Path("letter").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_NE(::access(Path("nowhere").c_str(), F_OK), 0);
        ::unlink(Path("s.tmp").c_str());
    }
    ::alarm(0);
}

TEST_F(FileLayerTest, ReopeningMeetsOnlyTheFileThatWasCreated) {
    // Between two steps of a command another file, a link or a FIFO can take the
    // scratch file's place; opening the name again must refuse it, never block on it,
    // and never read or write through it.
    struct Row {
        const char* what;
        std::function<void(const std::string&)> replace;
        int code;
    };
    const std::vector<Row> rows = {
        {"another regular file",
         [&](const std::string& at) {
             Spit(Path("other"), "someone else's");
             ASSERT_EQ(::rename(Path("other").c_str(), at.c_str()), 0);
         },
         kAccessDenied},
        {"link to the user's file",
         [&](const std::string& at) {
             ASSERT_EQ(::unlink(at.c_str()), 0);
             ASSERT_EQ(::symlink(Path("letter").c_str(), at.c_str()), 0);
         },
         kInvalidFilename},
        {"FIFO",
         [](const std::string& at) {
             ASSERT_EQ(::unlink(at.c_str()), 0);
             ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
         },
         kAccessDenied},
    };
    ::alarm(20);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Spit(Path("letter"), "the user's letter");
        RecordFile r;
        r.Create(Path("r.tmp"), 2);
        r.Write("abcd");
        r.Close();
        r.Open(Path("r.tmp"), 1);  // the same file: fine
        r.Close();
        TextFile t;
        t.Create(Path("t.tmp"));
        t.WriteLine("the decrypted text");
        t.Close();
        row.replace(Path("r.tmp"));
        row.replace(Path("t.tmp"));
        ExpectFileError(row.code, MessageForCode(row.code), [&] { r.Open(Path("r.tmp"), 1); });
        ExpectFileError(row.code, MessageForCode(row.code), [&] { (void)t.ReadBack(); });
        EXPECT_EQ(Slurp(Path("letter")), "the user's letter");
        ::unlink(Path("r.tmp").c_str());
        ::unlink(Path("t.tmp").c_str());
    }
    ::alarm(0);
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
