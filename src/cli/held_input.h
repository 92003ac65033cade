// Input held back before anything is written. Only a few pass values turn a text byte
// into the word that ends a line or the text (lost_bytes.h); for those, encrypt reads all
// of its input first, keeping it in a temporary file so that memory stays small however
// long the input runs, and writes a block only when no byte would be lost. Decrypt keeps
// piped input the same way for a second reading of a damaged block.
#pragma once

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

}  // namespace vorn::cli
