#include <algorithm>
#include <chrono>
#include <cstring>

#include "armour.h"
#include "armour_internal.h"

namespace vorn::armour {

using namespace detail;

std::uint16_t PassValue(std::string_view key) noexcept {
    std::uint32_t sum = 0;
    for (unsigned char c : key) sum += c;
    return static_cast<std::uint16_t>(sum);
}

Pair EncodePair(std::uint8_t byte, unsigned choice) noexcept {
    const std::uint16_t entry = kEncode[byte];
    return {static_cast<char>(entry & 0xFF), static_cast<char>((entry >> 8) + choice % 15)};
}

std::uint8_t DecodePair(char value, char marker) noexcept {
    return Decode(static_cast<unsigned char>(value), static_cast<unsigned char>(marker));
}

std::string_view StatusMessage(Status status) noexcept {
    switch (status) {
        case Status::kOk:
            return "Message decrypted.";
        case Status::kNoBlock:
            return "No encrypted message found.\n\nAborting process...";
        case Status::kIncomplete:
            return "Encrypted message is not complete\n\nor damadged. Please try again.";
        case Status::kWrongKey:
            return " Access denied!\n\n Wrong decryption key entered.";
        case Status::kRanOut:
        case Status::kNoKeyCheck:
            return "Read beyond end of file";
    }
    return {};
}

// ---------------------------------------------------------------------------

RandomMarkers RandomMarkers::FromClock() noexcept {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // splitmix64 spreads the clock's few changing bits over the whole state.
    std::uint64_t z = static_cast<std::uint64_t>(now) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return RandomMarkers(z ^ (z >> 31));
}

std::uint64_t RandomMarkers::Next() noexcept {
    __extension__ using Wide = unsigned __int128;
    state_ += 0xA0761D6478BD642FULL;
    const Wide m = static_cast<Wide>(state_) * (state_ ^ 0xE7037ED1A0B428DBULL);
    return static_cast<std::uint64_t>(m >> 64) ^ static_cast<std::uint64_t>(m);
}

void RandomMarkers::Fill(std::uint8_t* out, std::size_t count) {
    // Four choices per step, each from 16 random bits scaled to 0..14; the scaling
    // favours no choice by more than 1 in 65536.
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t x = Next();
        for (int k = 0; k < 4; ++k) {
            out[i + k] = static_cast<std::uint8_t>((((x >> (16 * k)) & 0xFFFF) * 15) >> 16);
        }
    }
    if (i < count) {
        const std::uint64_t x = Next();
        for (int k = 0; i < count; ++i, ++k) {
            out[i] = static_cast<std::uint8_t>((((x >> (16 * k)) & 0xFFFF) * 15) >> 16);
        }
    }
}

}  // namespace vorn::armour
