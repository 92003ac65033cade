// Text the key cannot carry, found before anything is written. Only a few pass values
// turn a text byte into the word that ends a line or the text (lost_bytes.h); for
// those, encrypt reads all of its input first, keeping it in a temporary file so that
// memory stays small however long the input runs, and writes a block only when no
// byte would be lost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::cli {

// Where a text first holds a byte that the pass value cannot carry.
struct LostByteAt {
    std::uint64_t line;  // from 1, lines split at CR LF, LF or a lone CR as encrypt splits them
    std::uint8_t byte;
};

// Looks for that byte in text given in chunks cut anywhere.
class LostByteScan {
public:
    explicit LostByteScan(std::uint16_t pass) : pass_(pass) {}
    void Write(std::string_view chunk);
    [[nodiscard]] const std::optional<LostByteAt>& found() const { return found_; }

private:
    std::uint16_t pass_;
    std::uint64_t line_ = 1;
    bool after_cr_ = false;
    std::optional<LostByteAt> found_;
};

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
