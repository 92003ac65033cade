/*
 * Holds bytes in a temporary file that has no name, or a named one removed at once, and reads them
 * all back later. TemporaryFile owns the descriptor. PipeCopy wraps one so that failing to create
 * or fill it only records the message in error_ and drops the copy, where a bare TemporaryFile
 * would throw. Take then rewinds and reads everything into one string.
 */
#include "held_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "io.h"

namespace vorn::cli {
namespace {

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used; an unset, empty or relative one falls back to /tmp.
    if (folder != nullptr && folder[0] == '/') return folder;
    return "/tmp";
}

}  // namespace

TemporaryFile::TemporaryFile() {
    const std::string folder = TemporaryFolder();
    name_ = "a temporary file in " + folder;
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // Without O_TMPFILE support, open reports EOPNOTSUPP, or EISDIR when the flag is taken as a
    // plain directory open. Any other error is thrown below.
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string path = folder + "/vorn-armour-XXXXXX";
        // mkostemp fills in the XXXXXX of path in place, which is why it is given the writable
        // buffer.
        fd_ = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd_ >= 0) ::unlink(path.c_str());
    }
    if (fd_ < 0) throw MakeIoError("create", name_, errno);
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
}

void TemporaryFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MakeIoError("write", name_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

int TemporaryFile::Rewind() {
    // lseek returns the new offset, so anything but 0 counts as a failure.
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw MakeIoError("read", name_, errno);
    return fd_;
}

PipeCopy::PipeCopy() {
    try {
        file_.emplace();
    } catch (const IoError& e) {
        error_ = e.what();
    }
}

void PipeCopy::Write(std::string_view chunk) {
    // Once the copy is lost it stays lost, and later chunks are dropped silently.
    if (!file_) return;
    try {
        file_->Write(chunk);
    } catch (const IoError& e) {
        error_ = e.what();
        file_.reset();
    }
}

std::optional<std::string> PipeCopy::Take() {
    if (!file_) return std::nullopt;
    std::string all;
    // An IoError from reading back is not caught here and reaches the caller.
    ReadAll(file_->Rewind(), file_->name(), [&](std::string_view chunk) { all.append(chunk); });
    return all;
}

}  // namespace vorn::cli
