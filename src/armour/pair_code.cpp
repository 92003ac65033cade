/*
 * Holds the pair code and the random source for marker choices. PassValue folds a key into the
 * 16-bit pass, and EncodePair and DecodePair map a byte to and from a value and marker character.
 * RandomMarkers keeps several lanes of xoshiro state, steps them through the active kernel, and
 * hands out marker bytes in any count through a spare buffer.
 */
#include <algorithm>
#include <chrono>
#include <cstring>

#include "armour.h"
#include "armour_internal.h"

namespace vorn::armour {

using namespace detail;

std::uint16_t PassValue(std::string_view key) noexcept {
    std::uint32_t sum = 0;
    // The byte sum wraps into 16 bits, so key order does not matter: "ab" and "ba" both give 195.
    for (unsigned char c : key) sum += c;
    return static_cast<std::uint16_t>(sum);
}

Pair EncodePair(std::uint8_t byte, unsigned choice) noexcept {
    const std::uint16_t entry = kEncode[byte];
    // choice % 15 adds one of 15 offsets to the entry's base marker, so one byte can be written
    // with 15 different marker characters.
    return {static_cast<char>(entry & 0xFF), static_cast<char>((entry >> 8) + choice % 15)};
}

std::uint8_t DecodePair(char value, char marker) noexcept {
    return Decode(static_cast<unsigned char>(value), static_cast<unsigned char>(marker));
}

// ---------------------------------------------------------------------------

namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

RandomMarkers::RandomMarkers(std::uint64_t seed) noexcept {
    static_assert(kLanes == kMarkerLanes && kPerStep == kMarkersPerStep);
    // Every lane gets its own 128 bits of state; splitmix64 spreads a seed's few
    // changing bits over all of them.
    std::uint64_t x = seed;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        const std::uint64_t a = SplitMix64(x);
        const std::uint64_t b = SplitMix64(x);
        // Word k of each lane sits at state_[k * kLanes + lane], the layout the marker kernel
        // steps all lanes in.
        state_[lane] = static_cast<std::uint32_t>(a);
        state_[kLanes + lane] = static_cast<std::uint32_t>(a >> 32);
        state_[2 * kLanes + lane] = static_cast<std::uint32_t>(b);
        state_[3 * kLanes + lane] = static_cast<std::uint32_t>(b >> 32);
        if ((a | b) == 0) state_[lane] = 1;  // xoshiro never leaves the all-zero state
    }
}

RandomMarkers RandomMarkers::FromClock() noexcept {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return RandomMarkers(static_cast<std::uint64_t>(now));
}

void RandomMarkers::Fill(std::uint8_t* out, std::size_t count) {
    const std::size_t from_spare = std::min(count, spare_count_);
    // Leftover bytes are the unread tail of the last spare step: with 5 spare and 3 asked, all 3
    // come from there and 2 stay.
    if (from_spare > 0) std::memcpy(out, spare_ + kPerStep - spare_count_, from_spare);
    spare_count_ -= from_spare;
    out += from_spare;
    count -= from_spare;
    const std::size_t steps = count / kPerStep;
    const Kernels& k = ActiveKernels();
    k.marker_steps(state_, steps, out);
    out += steps * kPerStep;
    count -= steps * kPerStep;
    if (count > 0) {
        // A remainder smaller than a step takes one whole step into spare_, and the unused rest is
        // kept for the next call.
        k.marker_steps(state_, 1, spare_);
        std::memcpy(out, spare_, count);
        spare_count_ = kPerStep - count;
    }
}

}  // namespace vorn::armour
