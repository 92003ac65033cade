// The run-time file layer of the armour commands: files of 1- or 2-byte records and
// text files written line by line with CR LF. Plain C++ over POSIX, no Qt.
//
// Every failure raises FileError, which carries the run-time code and its message:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access
// denied", 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric
// input", and "I/O error <code>" for every other code (32 when a file is in use, 112
// when the system reports the disk full).
//
// Records are buffered: a file sees one system call per buffer, not one per record.
// A destructor closes its file and swallows errors; call Close() to have them reported.
//
// The files hold the user's text in a folder that others may write to, so a name is
// never trusted: Create removes whatever stands at the name (a link, a FIFO, an older
// file) without opening it, then creates a new regular file exclusively, owner-only,
// without following links. Opening a name again never follows a link, never blocks,
// and, after a Create through the same object, insists on meeting the very file that
// was created; anything else at the name is refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::files {

inline constexpr int kFileNotFound = 2;
inline constexpr int kInvalidFilename = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kFileInUse = 32;
inline constexpr int kFileExists = 80;
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kInvalidNumber = 106;
inline constexpr int kSystemDiskFull = 112;
inline constexpr int kDeviceError = 1117;

// The message shown for a run-time code.
[[nodiscard]] std::string MessageForCode(int code);
// The run-time code for a system error number.
[[nodiscard]] int CodeForErrno(int err) noexcept;

class FileError : public std::runtime_error {
public:
    explicit FileError(int code);
    [[nodiscard]] static FileError FromErrno(int err) { return FileError(CodeForErrno(err)); }
    [[nodiscard]] int code() const noexcept { return code_; }

private:
    int code_;
};

// An open file descriptor with one buffer for writing and one for reading.
class BufferedFile {
public:
    BufferedFile() = default;
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;
    ~BufferedFile();

    // Writes what is buffered and closes the file; a no-op when it is not open.
    void Close();

    // The whole content of the file this object created, read through a new descriptor
    // after checking that the name still leads to it; the file is closed afterwards.
    [[nodiscard]] std::string ReadBack();

protected:
    // `create`: removes the name and creates a new regular file with mode 0600.
    // Otherwise opens the existing regular file at the name, as said above.
    void OpenFile(const std::string& name, bool create, bool writable);
    void Put(std::string_view bytes);
    // Up to `count` bytes; fewer only at the end of the file.
    std::size_t Get(char* out, std::size_t count);
    void Flush();
    [[nodiscard]] std::uint64_t ByteSize();
    void RequireOpen() const;

private:
    void DropReadAhead();
    void Adopt(int fd);

    int fd_ = -1;
    // The file this object created: its name and identity on disk.
    std::string created_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::vector<char> out_;  // bytes waiting to be written
    std::vector<char> in_;   // bytes read ahead
    std::size_t in_pos_ = 0;
};

// An untyped file of fixed-size records (1 or 2 bytes), read and written both.
class RecordFile : public BufferedFile {
public:
    // Creates the file, or empties it when it exists.
    void Create(const std::string& name, std::size_t record_size);
    // Opens an existing file at its first record, for reading and writing.
    void Open(const std::string& name, std::size_t record_size);

    // Whole records: `records.size()` must be a multiple of the record size.
    void Write(std::string_view records);
    // Reads up to `count` records into `out` (record_size * count bytes); returns the
    // records read, 0 at the end. A record cut short by the end raises code 100.
    std::size_t Read(char* out, std::size_t count);
    // Reads exactly `count` records or raises code 100.
    void ReadExact(char* out, std::size_t count);
    [[nodiscard]] std::uint64_t Size();

private:
    std::size_t record_size_ = 1;
};

// A text file written line by line, every line ended by CR LF.
class TextFile : public BufferedFile {
public:
    void Create(const std::string& name);
    void WriteLine(std::string_view line);
    // Bytes as they are, for text that already holds its line ends.
    void Write(std::string_view bytes);
};

// Deletes a file by name; a folder is not deleted. False, with errno set, on failure.
bool TryDelete(const std::string& name) noexcept;

}  // namespace vorn::files
