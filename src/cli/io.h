// Plain file-descriptor input and output with large buffers, and the errors that
// reading and writing raise.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "armour.h"

namespace vorn::cli {

// A read or write that failed; the message names the file and the system's reason.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "cannot <what> <name>: <reason for errno_value>".
[[nodiscard]] IoError MakeIoError(std::string_view what, std::string_view name, int errno_value);

// Bytes go out to a file descriptor in large writes. Flush() must be called at the
// end; a failed write throws IoError.
class FdSink final : public armour::ByteSink {
public:
    FdSink(int fd, std::string name);
    void Write(std::string_view bytes) override;
    void Flush();

private:
    void WriteAll(std::string_view bytes);

    int fd_;
    std::string name_;
    std::string buffer_;
};

// Reads `fd` to its end in large reads and hands each chunk to `chunk`.
void ReadAll(int fd, std::string_view name, const std::function<void(std::string_view)>& chunk);

// Memory for a long output that grows in fixed-size pieces, so holding it never needs
// a copy of all of it.
class PiecewiseBuffer {
public:
    void Append(std::string_view bytes);
    void Append(char c) { Append(std::string_view(&c, 1)); }
    // Removes the last byte, which must exist.
    void DropLast();
    void WriteTo(armour::ByteSink& out) const;

private:
    std::vector<std::string> pieces_;
};

}  // namespace vorn::cli
