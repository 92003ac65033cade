#include "held_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io.h"
#include "lost_bytes.h"

namespace vorn::cli {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The offset of the first `c` in `text` from `from`, or kNone.
std::size_t Find(std::string_view text, std::size_t from, char c) {
    const void* at = std::memchr(text.data() + from, c, text.size() - from);
    return at == nullptr ? kNone
                         : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    if (folder != nullptr && folder[0] == '/') return folder;
    return "/tmp";
}

}  // namespace

void LostByteScan::Write(std::string_view chunk) {
    if (found_ || chunk.empty()) return;
    std::size_t at = 0;
    if (after_cr_) {
        if (chunk[0] == '\n') at = 1;  // the LF of a CR LF cut between chunks
        after_cr_ = false;
    }
    // The next LF and CR, each looked for again only once passed, so that text with
    // only one kind of break is scanned once.
    std::size_t lf = Find(chunk, at, '\n');
    std::size_t cr = Find(chunk, at, '\r');
    while (at < chunk.size()) {
        if (lf != kNone && lf < at) lf = Find(chunk, at, '\n');
        if (cr != kNone && cr < at) cr = Find(chunk, at, '\r');
        const std::size_t end = std::min(std::min(lf, cr), chunk.size());
        const std::string_view piece = chunk.substr(at, end - at);
        if (const std::size_t lost = armour::FirstLostByte(pass_, piece); lost != kNone) {
            found_ = LostByteAt{line_, static_cast<std::uint8_t>(piece[lost])};
            return;
        }
        if (end == chunk.size()) return;
        ++line_;
        at = end + 1;
        if (chunk[end] == '\r') {
            if (at == chunk.size()) {
                after_cr_ = true;
            } else if (chunk[at] == '\n') {
                ++at;
            }
        }
    }
}

TemporaryFile::TemporaryFile() {
    const std::string folder = TemporaryFolder();
    name_ = "a temporary file in " + folder;
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string path = folder + "/vorn-armour-XXXXXX";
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
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw MakeIoError("read", name_, errno);
    return fd_;
}

}  // namespace vorn::cli
