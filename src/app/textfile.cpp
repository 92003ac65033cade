#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "text.h"

namespace vorn::textfile {
namespace {

constexpr char kNotRegular[] = "It is not a regular file";
constexpr char kHoldsNul[] = "It holds NUL bytes and is not a text file";
constexpr char kBadUtf16[] = "Its byte-order mark says UTF-16, but it is not valid UTF-16 text";

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void ThrowCannot(const char* what, const QString& fullPath, const QString& reason) {
    const QString message =
        QStringLiteral("Cannot %1 file \"%2\". %3").arg(QLatin1String(what), fullPath, reason);
    throw std::runtime_error(message.toStdString());
}

[[noreturn]] void ThrowCapacity() {
    throw std::runtime_error("Text exceeds memo capacity");
}

// Closes a descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    // Hands the descriptor over to the caller.
    int Release() { return std::exchange(fd_, -1); }
    // Closes now; false, with errno set, when the last buffered writes failed.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int fd_;
};

QString FullPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// Pipes and sockets are never opened for good: open() or read() on them can wait for
// ever with the user's text in the window.
bool IsPipeOrSocket(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

// Opens without blocking, refuses a pipe or a socket, then makes the descriptor
// blocking again for the reads or writes that follow.
int OpenNonBlocking(const char* what, const QString& fullPath, int flags) {
    const int fd = ::open(Native(fullPath).constData(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        // A socket cannot be opened at all (ENXIO); say what it is instead.
        if (::stat(Native(fullPath).constData(), &info) == 0 && IsPipeOrSocket(info.st_mode)) {
            ThrowCannot(what, fullPath, QLatin1String(kNotRegular));
        }
        ThrowCannot(what, fullPath, Reason(error));
    }
    Descriptor guard(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) ThrowCannot(what, fullPath, Reason(errno));
    if (S_ISDIR(info.st_mode)) ThrowCannot(what, fullPath, Reason(EISDIR));
    if (IsPipeOrSocket(info.st_mode)) ThrowCannot(what, fullPath, QLatin1String(kNotRegular));
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ThrowCannot(what, fullPath, Reason(errno));
    }
    return guard.Release();
}

// Writes all of `bytes`, or throws "Cannot write file ..." with the system's reason.
void WriteAll(int fd, const QString& fullPath, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, p, static_cast<size_t>(left));
        if (done < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error is a full device.
        if (done <= 0) ThrowCannot("write", fullPath, Reason(done < 0 ? errno : ENOSPC));
        p += done;
        left -= done;
    }
}

// A device that the user names (say /dev/null) is written into, never replaced by a
// regular file the way a save replaces a file.
void WriteInPlace(const QString& fullPath, const QByteArray& bytes) {
    Descriptor fd(OpenNonBlocking("create", fullPath, O_WRONLY | O_TRUNC));
    WriteAll(fd.get(), fullPath, bytes);
    if (!fd.Close()) ThrowCannot("write", fullPath, Reason(errno));
}

// A new name beside `target` for the text on its way, made exclusively: nothing that
// stands there, a link least of all, is opened. New files get the usual mode (0666
// less the umask), replacements the mode and owner of the file they replace.
int CreateBeside(const QString& target, const struct stat* old, QString* temp) {
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                              QLatin1Char('0'));
        const int fd = ::open(Native(*temp).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        if (old != nullptr) {
            // Only root may give the file away; otherwise it stays the user's own, as a
            // file the user writes anew would be.
            if (::fchown(fd, old->st_uid, old->st_gid) != 0) errno = 0;
            (void)::fchmod(fd, old->st_mode & 07777);
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename of a file in `folder` last; a file system that cannot sync a folder
// says EINVAL, which is no failure of the save.
bool SyncFolder(const QString& folder) {
    Descriptor fd(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return false;
    return fd.Close();
}

// The file a save replaces: a link is followed to its final target, so that the link
// stays a link.
QString SaveTarget(const QString& fullPath) {
    const QFileInfo info(fullPath);
    if (!info.isSymLink()) return fullPath;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

bool StartsWith(QByteArrayView bytes, const char (&mark)[3]) {
    return bytes.size() >= 2 && bytes[0] == mark[0] && bytes[1] == mark[1];
}

bool IsUtf16(QByteArrayView bytes) {
    return StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF");
}

}  // namespace

NotTextError::NotTextError(const char* reason) : std::runtime_error(reason) {}

QString DecodeFileText(QByteArrayView bytes, qsizetype capacity) {
    QString text;
    if (IsUtf16(bytes)) {
        // UTF-16 holds NUL bytes in every ASCII character, so it is decoded before the
        // check for NUL characters.
        QStringDecoder decoder(StartsWith(bytes, "\xFF\xFE") ? QStringDecoder::Utf16LE
                                                             : QStringDecoder::Utf16BE);
        text = decoder.decode(bytes.sliced(2));
        if (decoder.hasError() || bytes.size() % 2 != 0 || !text.isValidUtf16()) {
            throw NotTextError(kBadUtf16);
        }
    } else {
        if (bytes.contains('\0')) throw NotTextError(kHoldsNul);
        // Windows-1252 never yields U+FEFF, so a leading one is always a UTF-8 BOM.
        text = vorn::text::DecodeBytes(bytes);
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    }
    if (text.contains(QChar(0))) throw NotTextError(kHoldsNul);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.size() > capacity) ThrowCapacity();
    return text;
}

QString ReadTextFile(const QString& path, qsizetype capacity) {
    const QString fullPath = FullPath(path);
    Descriptor fd(OpenNonBlocking("open", fullPath, O_RDONLY));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) ThrowCannot("open", fullPath, Reason(errno));

    // Every character of the text comes from at most three bytes (a byte-order mark adds
    // three once), so more bytes than this can never fit; reading stops there instead of
    // filling the memory with a file that is refused anyway.
    const qsizetype byteLimit = 3 * capacity + 3;
    QByteArray bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.reserve(static_cast<qsizetype>(
            std::min<long long>(info.st_size, static_cast<long long>(byteLimit) + 1)));
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowCannot("open", fullPath, Reason(errno));
        if (got == 0) break;
        bytes.append(buffer, got);
        // Past its first two bytes a file that is not UTF-16 and holds a NUL byte is
        // refused at once, so an endless source of zeros is not read to the limit.
        if (bytes.size() >= 2 && !IsUtf16(bytes) &&
            std::memchr(buffer, 0, static_cast<size_t>(got)) != nullptr) {
            ThrowCannot("open", fullPath, QLatin1String(kHoldsNul));
        }
        if (bytes.size() > byteLimit) ThrowCapacity();
    }
    try {
        return DecodeFileText(bytes, capacity);
    } catch (const NotTextError& error) {
        ThrowCannot("open", fullPath, QString::fromUtf8(error.what()));
    }
}

QByteArray EncodeFileText(const QString& text) {
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QByteArray utf8 = lines.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size() + utf8.count('\n'));
    for (const char c : utf8) {
        if (c == '\n') bytes.append('\r');
        bytes.append(c);
    }
    return bytes;
}

QString DocumentText(const QTextDocument& document) {
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void WriteTextFile(const QString& path, const QString& text) {
    const QString fullPath = FullPath(path);
    const QByteArray bytes = EncodeFileText(text);
    const QString target = SaveTarget(fullPath);

    struct stat old {};
    const bool exists = ::stat(Native(target).constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) ThrowCannot("create", fullPath, Reason(EISDIR));
        if (IsPipeOrSocket(old.st_mode))
            ThrowCannot("create", fullPath, QLatin1String(kNotRegular));
        if (!S_ISREG(old.st_mode)) {
            WriteInPlace(fullPath, bytes);
            return;
        }
    }

    // The text goes to a new file beside the target, which replaces the target only
    // once every byte is on the disk: a full disk or a failing device keeps the old file
    // whole.
    QString temp;
    Descriptor fd(CreateBeside(target, exists ? &old : nullptr, &temp));
    if (fd.get() < 0) ThrowCannot("create", fullPath, Reason(errno));
    try {
        WriteAll(fd.get(), fullPath, bytes);
        if (::fdatasync(fd.get()) != 0 || !fd.Close())
            ThrowCannot("write", fullPath, Reason(errno));
        if (::rename(Native(temp).constData(), Native(target).constData()) != 0) {
            ThrowCannot("create", fullPath, Reason(errno));
        }
    } catch (...) {
        (void)::unlink(Native(temp).constData());
        throw;
    }
    if (!SyncFolder(QFileInfo(target).absolutePath())) {
        ThrowCannot("write", fullPath, Reason(errno));
    }
}

}  // namespace vorn::textfile
