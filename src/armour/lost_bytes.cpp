#include "lost_bytes.h"

#include <cstring>

#include "armour.h"

namespace vorn::armour {
namespace {

// The byte that `pass` carries as the raw word `word`, or -1 when no byte does.
int ByteBecoming(std::uint16_t word, std::uint16_t pass) noexcept {
    const auto byte = static_cast<std::uint16_t>(word - pass);
    return byte <= 0xFF ? byte : -1;
}

}  // namespace

bool PassCanLoseBytes(std::uint16_t pass) noexcept {
    return ByteBecoming(kLineEndWord, pass) >= 0 || ByteBecoming(kEndWord, pass) >= 0;
}

std::size_t FirstLostByte(std::uint16_t pass, std::string_view line) noexcept {
    std::size_t end = line.size();
    for (const std::uint16_t word : {kLineEndWord, kEndWord}) {
        const int byte = ByteBecoming(word, pass);
        if (byte < 0 || end == 0) continue;
        if (const void* at = std::memchr(line.data(), byte, end)) {
            end = static_cast<std::size_t>(static_cast<const char*>(at) - line.data());
        }
    }
    return end == line.size() ? std::string_view::npos : end;
}

LostAs LostByteMeaning(std::uint16_t pass, std::uint8_t byte) noexcept {
    return ByteBecoming(kEndWord, pass) == byte ? LostAs::kTextEnd : LostAs::kLineEnd;
}

}  // namespace vorn::armour
