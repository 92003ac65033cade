// Input held back before anything is written. Only a few pass values turn a text byte
// into the word that ends a line or the text (lost_bytes.h); for those, encrypt reads all
// of its input first, keeping it in a temporary file so that memory stays small however
// long the input runs, and writes a block only when no byte would be lost. Decrypt keeps
// piped input the same way for a second reading of a damaged block.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::cli {

// A file with no name in any folder, in $TMPDIR (when it is an absolute path) or /tmp,
// gone when this object is. Failures throw IoError naming the folder.
class TemporaryFile {
public:
    TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    void Write(std::string_view bytes);
    // Back to the start, for reading what was written; returns the descriptor.
    [[nodiscard]] int Rewind();
    [[nodiscard]] const std::string& name() const { return name_; }

private:
    std::string name_;  // "a temporary file in FOLDER", for messages
    int fd_ = -1;
};

// The input as it comes from a pipe, kept for a second reading should the block prove
// damaged. It goes to a temporary file, so an intact block costs no memory however
// large it is. When no temporary file can be had, or it fills up, the copy is lost and
// only the first reading counts.
class PipeCopy {
public:
    PipeCopy();
    void Write(std::string_view chunk);
    // Everything written, or nothing when the copy was lost (error() says why).
    [[nodiscard]] std::optional<std::string> Take();
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    std::optional<TemporaryFile> file_;
    std::string error_;
};

}  // namespace vorn::cli
