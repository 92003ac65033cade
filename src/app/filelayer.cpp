/*
 * Implements the run-time file layer over POSIX descriptors. BufferedFile owns one descriptor with
 * a write buffer and a read-ahead buffer; RecordFile and TextFile turn records and lines into
 * calls to its protected Put and Get. Writes collect until the buffer would pass 64 KiB. A read
 * first flushes pending writes, and a write first seeks back over read-ahead that was not
 * consumed, so the descriptor's position stays in step with what the caller has seen. Each system
 * failure becomes a FileError through CodeForErrno. The name, device and inode of a created file
 * are kept so that reopening that name can insist on the same file.
 */
#include "filelayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorn::files {
namespace {

// The limit for both buffers: output is flushed before it would pass this size, and each refill
// asks the system for this many bytes.
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

std::string MessageForCode(int code) {
    switch (code) {
        case kFileNotFound:
            return "File not found";
        case kInvalidFilename:
            return "Invalid filename";
        case kTooManyOpenFiles:
            return "Too many open files";
        case kAccessDenied:
            return "File access denied";
        case kReadBeyondEnd:
            return "Read beyond end of file";
        case kDiskFull:
            return "Disk full";
        case kInvalidNumber:
            return "Invalid numeric input";
        default:
            // kFileInUse, kFileExists, kSystemDiskFull, kDeviceError and any passed-through errno
            // have no message of their own, so they read "I/O error" followed by the number.
            return "I/O error " + std::to_string(code);
    }
}

// The codes follow what the same failure gives on Windows, where the run-time codes
// come from: a folder opened as a file is denied access there, and a file that cannot
// grow is a full disk as the system reports it.
int CodeForErrno(int err) noexcept {
    switch (err) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kInvalidFilename;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return kAccessDenied;
        case EBUSY:
        case ETXTBSY:
            return kFileInUse;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kSystemDiskFull;
        case EEXIST:
            return kFileExists;
        case EIO:
            // Its number, 5, is "File access denied" here; use the device error code.
            return kDeviceError;
        default:
            // Any other errno is passed through as the code itself.
            return err;
    }
}

// The message is fixed from the code when the error is constructed.
FileError::FileError(int code) : std::runtime_error(MessageForCode(code)), code_(code) {}

// ---------------------------------------------------------------------------

BufferedFile::~BufferedFile() {
    // A default-constructed or already closed object has fd_ at -1, so there is nothing to flush
    // or close.
    if (fd_ < 0) return;
    try {
        // Pending writes are still attempted, so data written without Close reaches the file when
        // the write succeeds.
        Flush();
    } catch (const FileError&) {
        // A destructor cannot report; Close() does.
    }
    ::close(fd_);
}

void BufferedFile::RequireOpen() const {
    // Using a file that is not open is "File not open" (103) in the run time.
    if (fd_ < 0) throw FileError(103);
}

namespace {

// Retries only on EINTR; any other failure returns -1 and leaves errno for the caller.
int OpenNoInterrupt(const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes first so a refused descriptor is not kept. The error's code was taken from errno at the
// call site, before this close could change errno.
[[noreturn]] void CloseAndThrow(int fd, const FileError& error) {
    ::close(fd);
    throw error;
}

}  // namespace

void BufferedFile::OpenFile(const std::string& name, bool create, bool writable) {
    // Reopening closes the current file first, and that flushes it; a flush failure throws before
    // the new name is touched.
    if (fd_ >= 0) Close();
    // An embedded NUL would cut the name short in c_str(), so such a name is refused with code 3,
    // the same as an empty one.
    if (name.empty() || name.find('\0') != std::string::npos) throw FileError(kInvalidFilename);
    // With O_NOFOLLOW, opening fails if the last path component is a symbolic link; that gives
    // ELOOP, which maps to code 3. O_CLOEXEC keeps the descriptor out of child processes.
    const int access = (writable || create ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW;
    if (create) {
        // Whatever stands at the name goes by name, unopened: a link's target is never
        // written, a FIFO never waited on. A folder cannot be removed and stops here.
        if (::unlink(name.c_str()) != 0 && errno != ENOENT) throw FileError::FromErrno(errno);
        // Exclusive: anything that appears at the name meanwhile is not ours to write.
        const int fd = OpenNoInterrupt(name.c_str(), access | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        // EEXIST here means something appeared at the name between the unlink and the open; it
        // maps to code 80.
        if (fd < 0) throw FileError::FromErrno(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0) CloseAndThrow(fd, FileError::FromErrno(errno));
        if (!S_ISREG(st.st_mode)) CloseAndThrow(fd, FileError(kAccessDenied));
        // This identity is what later opens of the same name, ReadBack among them, compare
        // against.
        created_ = name;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        Adopt(fd);
        return;
    }
    // Not blocking: a FIFO planted at the name is refused below, not waited on.
    const int fd = OpenNoInterrupt(name.c_str(), access | O_NONBLOCK, 0);
    if (fd < 0) throw FileError::FromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) CloseAndThrow(fd, FileError::FromErrno(errno));
    // The comparison is by exact string. When the name equals created_, a different device or
    // inode counts as a replaced file, and the open is refused with code 5.
    const bool replaced = name == created_ && (st.st_dev != device_ || st.st_ino != inode_);
    if (!S_ISREG(st.st_mode) || replaced) CloseAndThrow(fd, FileError(kAccessDenied));
    // O_NONBLOCK is cleared once the file is known to be regular, so later reads and writes block
    // normally.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        CloseAndThrow(fd, FileError::FromErrno(errno));
    }
    Adopt(fd);
}

// Both buffers start empty, so no bytes belonging to a previous descriptor are written to or read
// from this one.
void BufferedFile::Adopt(int fd) {
    fd_ = fd;
    out_.clear();
    in_.clear();
    in_pos_ = 0;
}

// Works only after a Create by this object (otherwise code 103). The reopen is read-only and goes
// through the identity check in OpenFile.
std::string BufferedFile::ReadBack() {
    if (created_.empty()) throw FileError(103);
    OpenFile(created_, false, false);
    // Sized from fstat first. The resize to Get's result trims the string if the file shrank: with
    // a stat size of 10 and 6 bytes left, the content becomes 6 bytes.
    std::string content(static_cast<std::size_t>(ByteSize()), '\0');
    content.resize(Get(content.data(), content.size()));
    // A file that grew meanwhile is read to its end as well.
    char more[4096];
    while (const std::size_t n = Get(more, sizeof more)) content.append(more, n);
    // created_ is kept, so ReadBack can be called again later.
    Close();
    return content;
}

void BufferedFile::Close() {
    if (fd_ < 0) return;
    // The descriptor is copied so it can still be closed if Flush throws. fd_ becomes -1 on both
    // paths so the destructor does not close it a second time.
    const int fd = fd_;
    try {
        Flush();
    } catch (...) {
        ::close(fd);
        fd_ = -1;
        throw;
    }
    fd_ = -1;
    in_.clear();
    in_pos_ = 0;
    // After EINTR the descriptor is closed on Linux all the same.
    if (::close(fd) != 0 && errno != EINTR) throw FileError::FromErrno(errno);
}

void BufferedFile::Flush() {
    std::size_t done = 0;
    while (done < out_.size()) {
        // Loops over partial writes; `done` counts the bytes accepted so far.
        const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 without an error is reported as a full disk (code 101).
        if (n <= 0) {
            const int err = n < 0 ? errno : 0;
            // The buffer is dropped before throwing, so a later Close or the destructor does not
            // write the same bytes again.
            out_.clear();
            throw err != 0 ? FileError::FromErrno(err) : FileError(kDiskFull);
        }
        done += static_cast<std::size_t>(n);
    }
    out_.clear();
}

void BufferedFile::DropReadAhead() {
    // These bytes were read from the descriptor but never handed out. Seeking back by their count
    // puts the position at the first unconsumed byte, so a following write lands right after what
    // the caller read. With 65536 bytes read and 100 consumed, the seek is -65436.
    const std::size_t ahead = in_.size() - in_pos_;
    in_.clear();
    in_pos_ = 0;
    if (ahead > 0 && ::lseek(fd_, -static_cast<off_t>(ahead), SEEK_CUR) < 0) {
        throw FileError::FromErrno(errno);
    }
}

void BufferedFile::Put(std::string_view bytes) {
    RequireOpen();
    if (!in_.empty()) DropReadAhead();
    // If the new bytes would overflow the buffer, the pending bytes are flushed, and a chunk of 64
    // KiB or more is then written straight through. For example, 60 KiB buffered plus a 10 KiB
    // chunk flushes the 60 and buffers the 10.
    if (out_.size() + bytes.size() > kBufferSize) {
        Flush();
        if (bytes.size() >= kBufferSize) {
            out_.assign(bytes.begin(), bytes.end());
            Flush();
            return;
        }
    }
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

std::size_t BufferedFile::Get(char* out, std::size_t count) {
    RequireOpen();
    // Pending writes go out first, so a read sees them and continues from the position after them.
    Flush();
    std::size_t got = 0;
    while (got < count) {
        // Refills only when all read-ahead is used up, with one read call per refill.
        if (in_pos_ == in_.size()) {
            in_.resize(kBufferSize);
            in_pos_ = 0;
            ssize_t n;
            do {
                n = ::read(fd_, in_.data(), in_.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                const int err = errno;
                in_.clear();
                throw FileError::FromErrno(err);
            }
            in_.resize(static_cast<std::size_t>(n));
            // End of file: what was gathered is returned, possibly fewer bytes than asked for. The
            // buffer is left empty, so the next Get asks the system again.
            if (n == 0) break;
        }
        const std::size_t take = std::min(count - got, in_.size() - in_pos_);
        std::memcpy(out + got, in_.data() + in_pos_, take);
        in_pos_ += take;
        got += take;
    }
    return got;
}

std::uint64_t BufferedFile::ByteSize() {
    RequireOpen();
    // Flushing first makes st_size include the bytes that were still buffered.
    Flush();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw FileError::FromErrno(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

// ---------------------------------------------------------------------------

void RecordFile::Create(const std::string& name, std::size_t record_size) {
    OpenFile(name, true, true);
    // A record size of 0 becomes 1, so the divisions and remainders below never use zero.
    record_size_ = record_size == 0 ? 1 : record_size;
}

void RecordFile::Open(const std::string& name, std::size_t record_size) {
    OpenFile(name, false, true);
    record_size_ = record_size == 0 ? 1 : record_size;
}

void RecordFile::Write(std::string_view records) {
    // A partial record raises std::invalid_argument, not FileError, before anything is buffered.
    if (records.size() % record_size_ != 0) {
        throw std::invalid_argument("RecordFile::Write: a partial record");
    }
    Put(records);
}

std::size_t RecordFile::Read(char* out, std::size_t count) {
    // Asks for count * record_size bytes. With 2-byte records, reading 5 records when 7 bytes
    // remain gets 7 bytes; 7 % 2 = 1, so code 100 is raised.
    const std::size_t bytes = Get(out, count * record_size_);
    if (bytes % record_size_ != 0) throw FileError(kReadBeyondEnd);
    return bytes / record_size_;
}

void RecordFile::ReadExact(char* out, std::size_t count) {
    if (Read(out, count) != count) throw FileError(kReadBeyondEnd);
}

std::uint64_t RecordFile::Size() {
    // Whole records only: a 7-byte file with 2-byte records counts as 3.
    return ByteSize() / record_size_;
}

// ---------------------------------------------------------------------------

void TextFile::Create(const std::string& name) {
    OpenFile(name, true, true);
}

void TextFile::WriteLine(std::string_view line) {
    Put(line);
    // CR LF goes through the same buffer as the line, so it costs no extra system call of its own.
    Put("\r\n");
}

void TextFile::Write(std::string_view bytes) {
    Put(bytes);
}

// ---------------------------------------------------------------------------

bool TryDelete(const std::string& name) noexcept {
    // unlink removes files but not folders, so a folder gives false.
    return !name.empty() && ::unlink(name.c_str()) == 0;
}

}  // namespace vorn::files
