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
// Files are created readable and writable by their owner only. A destructor closes
// its file and swallows errors; call Close() to have them reported.
#pragma once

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

    [[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }
    // Writes what is buffered and closes the file; a no-op when it is not open.
    void Close();

protected:
    // Opens `name`; `create` truncates or creates it with mode 0600.
    void OpenFile(const std::string& name, bool create, bool writable);
    void Put(std::string_view bytes);
    // Up to `count` bytes; fewer only at the end of the file.
    std::size_t Get(char* out, std::size_t count);
    void Flush();
    [[nodiscard]] std::uint64_t ByteSize();
    [[nodiscard]] std::uint64_t BytePosition();
    void SeekByte(std::uint64_t position);
    void RequireOpen() const;

private:
    void DropReadAhead();

    int fd_ = -1;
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
    // The same for reading only.
    void OpenForReading(const std::string& name, std::size_t record_size);

    [[nodiscard]] std::size_t record_size() const noexcept { return record_size_; }
    // Whole records: `records.size()` must be a multiple of the record size.
    void Write(std::string_view records);
    // Reads up to `count` records into `out` (record_size * count bytes); returns the
    // records read, 0 at the end. A record cut short by the end raises code 100.
    std::size_t Read(char* out, std::size_t count);
    // Reads exactly `count` records or raises code 100.
    void ReadExact(char* out, std::size_t count);
    [[nodiscard]] std::uint64_t Size();
    [[nodiscard]] std::uint64_t Position();
    void Seek(std::uint64_t record);
    [[nodiscard]] bool Eof();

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

// The whole content of a file.
[[nodiscard]] std::string ReadWholeFile(const std::string& name);
// Deletes a file; a folder is not deleted.
void Delete(const std::string& name);
// The same, reporting failure by its result only.
bool TryDelete(const std::string& name) noexcept;

}  // namespace vorn::files
