/*
 * Buffered writing and reading on raw descriptors, in 1 MiB units. FdSink collects small writes in
 * its buffer and passes large ones straight through. ReadAll reads in 1 MiB chunks.
 * PiecewiseBuffer holds long output as a list of 1 MiB pieces. A failed system call is retried on
 * EINTR and otherwise becomes an IoError built by MakeIoError.
 */
#include "io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace vorn::cli {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::size_t kDirectWrite = 32 * 1024;

}  // namespace

IoError MakeIoError(std::string_view what, std::string_view name, int errno_value) {
    return IoError("cannot " + std::string(what) + " " + std::string(name) + ": " +
                   std::strerror(errno_value));
}

FdSink::FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    buffer_.reserve(kBufferSize);
}

void FdSink::Write(std::string_view bytes) {
    // Large pieces (the codec's writers hand on 64 KiB at a time) go out as they are
    // when nothing waits before them, instead of being copied into the buffer first.
    if (buffer_.empty() && bytes.size() >= kDirectWrite) {
        WriteAll(bytes);
        return;
    }
    // With 10 bytes already buffered, a 64 KiB piece is appended here instead, which keeps the
    // bytes in order. The buffer goes out whole once it reaches 1 MiB.
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferSize) Flush();
}

void FdSink::Flush() {
    WriteAll(buffer_);
    buffer_.clear();
}

void FdSink::WriteAll(std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MakeIoError("write", name_, errno);
        }
        // After a short write, the loop continues with the bytes that did not go out.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

void ReadAll(int fd, std::string_view name, const std::function<void(std::string_view)>& chunk) {
    const auto buffer = std::make_unique<char[]>(kBufferSize);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kBufferSize);
        if (n == 0) return;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MakeIoError("read", name, errno);
        }
        // The view points into the buffer that the next read reuses, so it is valid only during
        // the callback.
        chunk(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    }
}

void PiecewiseBuffer::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        // A new piece is started only while bytes remain, so no piece is ever left empty.
        // Reserving its full size keeps later appends from reallocating it.
        if (pieces_.empty() || pieces_.back().size() == kBufferSize) {
            pieces_.emplace_back().reserve(kBufferSize);
        }
        std::string& piece = pieces_.back();
        // Appending 1.5 MiB to an empty buffer gives one full 1 MiB piece and one of 0.5 MiB.
        const std::size_t n = std::min(bytes.size(), kBufferSize - piece.size());
        piece.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
}

void PiecewiseBuffer::DropLast() {
    pieces_.back().pop_back();
    // Removing an emptied piece keeps every piece non-empty, so the next DropLast still finds a
    // byte in back().
    if (pieces_.back().empty()) pieces_.pop_back();
}

void PiecewiseBuffer::WriteTo(armour::ByteSink& out) const {
    for (const std::string& piece : pieces_) out.Write(piece);
}

}  // namespace vorn::cli
