#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "text.h"

namespace vorn::textfile {
namespace {

[[noreturn]] void ThrowCannot(const char* what, const QString& fullPath, int error) {
    const QString message =
        QStringLiteral("Cannot %1 file \"%2\". %3")
            .arg(QLatin1String(what), fullPath, QString::fromLocal8Bit(std::strerror(error)));
    throw std::runtime_error(message.toStdString());
}

[[noreturn]] void ThrowCapacity() {
    throw std::runtime_error("Text exceeds memo capacity");
}

[[noreturn]] void ThrowWriteError() {
    throw std::runtime_error("Stream write error");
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
    // Closes now and reports whether the last buffered writes went through.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

QString FullPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// A device or pipe that the user names (say /dev/null) is written into, never replaced
// by a regular file the way an atomic save would.
void WriteInPlace(const QString& fullPath, const QByteArray& bytes) {
    Descriptor fd(::open(QFile::encodeName(fullPath).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) ThrowCannot("create", fullPath, errno);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd.get(), p, static_cast<size_t>(left));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) ThrowWriteError();
        p += done;
        left -= done;
    }
    if (!fd.Close()) ThrowWriteError();
}

}  // namespace

QString DecodeFileText(QByteArrayView bytes, qsizetype capacity) {
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) bytes = bytes.first(zero);
    // Windows-1252 never yields U+FEFF, so a leading one is always a UTF-8 byte-order mark.
    QString text = vorn::text::DecodeBytes(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.size() > capacity) ThrowCapacity();
    return text;
}

QString ReadTextFile(const QString& path, qsizetype capacity) {
    const QString fullPath = FullPath(path);
    Descriptor fd(::open(QFile::encodeName(fullPath).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) ThrowCannot("open", fullPath, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) ThrowCannot("open", fullPath, errno);
    if (S_ISDIR(info.st_mode)) ThrowCannot("open", fullPath, EISDIR);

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
        if (got < 0) ThrowCannot("open", fullPath, errno);
        if (got == 0) break;
        // The text ends at the first byte 0, so nothing after it is needed.
        const void* zero = std::memchr(buffer, 0, static_cast<size_t>(got));
        const qsizetype keep =
            zero ? static_cast<const char*>(zero) - buffer : static_cast<qsizetype>(got);
        bytes.append(buffer, keep);
        if (bytes.size() > byteLimit) ThrowCapacity();
        if (zero) break;
    }
    return DecodeFileText(bytes, capacity);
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

    struct stat info {};
    if (::stat(QFile::encodeName(fullPath).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) ThrowCannot("create", fullPath, EISDIR);
        if (!S_ISREG(info.st_mode)) {
            WriteInPlace(fullPath, bytes);
            return;
        }
    }

    // The text goes to a temporary file beside the target, which replaces the target
    // only when every byte was written: a full disk keeps the old file whole.
    QSaveFile file(fullPath);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = errno != 0 ? errno : EIO;
        ThrowCannot("create", fullPath, error);
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        ThrowWriteError();
    }
    if (!file.commit()) ThrowWriteError();
}

}  // namespace vorn::textfile
