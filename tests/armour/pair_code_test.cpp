// The pair code: one byte as a value character and a marker character.
#include "armour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace vorn::armour {
namespace {

struct KnownPair {
    const char* source;
    int byte;
    char value;
    char band_first;  // markers band_first .. band_first + 14
};

// A line end, a letter and a byte of UTF-8, then the first and last byte of each of
// the six ranges with the value character its shift gives.
constexpr std::array<KnownPair, 15> kKnownPairs = {{
    {"line end: 13 as q", 13, 'q', '!'},
    {"UTF-8 byte: 233 as S", 233, 'S', 'l'},
    {"letter: 72 as H", 72, 'H', '?'},
    {"range 0..26, first", 0, 'd', '!'},
    {"range 0..26, last", 26, '~', '!'},
    {"range 27..31, first", 27, 'M', '0'},
    {"range 27..31, last", 31, 'Q', '0'},
    {"range 32..126, first (blank value)", 32, ' ', '?'},
    {"range 32..126, last", 126, '~', '?'},
    {"range 127..131, first", 127, 'M', 'N'},
    {"range 127..131, last", 131, 'Q', 'N'},
    {"range 132..226, first (blank value)", 132, ' ', ']'},
    {"range 132..226, last", 226, '~', ']'},
    {"range 227..255, first", 227, 'M', 'l'},
    {"range 227..255, last", 255, 'i', 'l'},
}};

TEST(PairCode, KnownPairsAndRangeEdges) {
    for (const KnownPair& row : kKnownPairs) {
        SCOPED_TRACE(row.source);
        for (unsigned choice = 0; choice < kMarkerChoices; ++choice) {
            const Pair pair = EncodePair(static_cast<std::uint8_t>(row.byte), choice);
            EXPECT_EQ(pair.value, row.value);
            EXPECT_EQ(pair.marker, static_cast<char>(row.band_first + static_cast<int>(choice)));
            EXPECT_EQ(DecodePair(pair.value, pair.marker), row.byte);
        }
    }
}

struct DecodeRow {
    const char* source;
    char value;
    char marker;
    int byte;
};

// Decoding takes any two characters and never fails.
constexpr std::array<DecodeRow, 10> kDecodeRows = {{
    {"line end: q with #", 'q', '#', 13},
    {"UTF-8 byte: S with p", 'S', 'p', 233},
    {"marker just below the bands (blank): value kept", 'H', ' ', 'H'},
    {"marker just above the bands ({): value kept", 'H', '{', 'H'},
    {"marker ~: value kept", 'A', '~', 'A'},
    {"marker is a control character: value kept", 'x', '\t', 'x'},
    {"marker is a byte above 127: value kept", 'x', '\xE9', 'x'},
    {"value below its band's range wraps modulo 256", 'a', '!', 253},
    {"value above its band's range wraps modulo 256", '~', 'z', 20},
    {"value that is a byte above 127", '\xC8', '?', 200},
}};

TEST(PairCode, DecodesAnyTwoCharacters) {
    for (const DecodeRow& row : kDecodeRows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(DecodePair(row.value, row.marker), row.byte);
    }
}

// Every byte with every marker choice: printable characters, a marker that is never a
// blank and lies in the byte's own band, and the byte back.
TEST(PairCode, EveryByteRoundTripsWithEveryChoice) {
    const auto band_first = [](int byte) {
        if (byte <= 26) return 33;
        if (byte <= 31) return 48;
        if (byte <= 126) return 63;
        if (byte <= 131) return 78;
        if (byte <= 226) return 93;
        return 108;
    };
    for (int byte = 0; byte < 256; ++byte) {
        std::set<char> markers;
        for (unsigned choice = 0; choice < kMarkerChoices; ++choice) {
            const Pair pair = EncodePair(static_cast<std::uint8_t>(byte), choice);
            const auto value = static_cast<unsigned char>(pair.value);
            const auto marker = static_cast<unsigned char>(pair.marker);
            ASSERT_GE(value, 32) << byte;
            ASSERT_LE(value, 126) << byte;
            ASSERT_GT(marker, 32) << byte;
            ASSERT_EQ(marker, band_first(byte) + static_cast<int>(choice)) << byte;
            ASSERT_EQ(DecodePair(pair.value, pair.marker), byte) << byte << " " << choice;
            markers.insert(pair.marker);
        }
        EXPECT_EQ(markers.size(), kMarkerChoices) << byte;
    }
}

TEST(RandomMarkers, ChoicesStayInRangeAndAreEvenlySpread) {
    RandomMarkers markers(12345);
    constexpr std::size_t kDraws = 15 * 20000;
    std::array<std::size_t, 16> counts{};
    std::array<std::uint8_t, 1024> chunk{};  // steps go up to 1003
    // Uneven chunk sizes, so the tail of every refill is used too.
    for (std::size_t drawn = 0, step = 1; drawn < kDraws; drawn += step, step = step % 997 + 7) {
        const std::size_t n = std::min(step, kDraws - drawn);
        markers.Fill(chunk.data(), n);
        for (std::size_t i = 0; i < n; ++i) ++counts[std::min<std::size_t>(chunk[i], 15)];
    }
    EXPECT_EQ(counts[15], 0u) << "a choice above 14";
    for (unsigned c = 0; c < kMarkerChoices; ++c) {
        // 20000 expected; five standard deviations is about 700.
        EXPECT_NEAR(static_cast<double>(counts[c]), 20000.0, 700.0) << c;
    }
}

TEST(RandomMarkers, SameSeedSameChoicesOtherSeedOtherChoices) {
    std::array<std::uint8_t, 64> a{}, b{}, c{};
    RandomMarkers first(7), second(7), third(8);
    first.Fill(a.data(), a.size());
    second.Fill(b.data(), b.size());
    third.Fill(c.data(), c.size());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Two blocks seeded from the clock differ.
    RandomMarkers clock1 = RandomMarkers::FromClock();
    RandomMarkers clock2 = RandomMarkers::FromClock();
    clock1.Fill(a.data(), a.size());
    clock2.Fill(b.data(), b.size());
    EXPECT_NE(a, b);
}

// The same seed gives the same choices under every instruction set, however the calls
// to Fill are cut.
TEST(RandomMarkers, SameChoicesUnderEveryInstructionSetAndAnyCuts) {
    std::vector<std::uint8_t> whole(5000);
    {
        testing::UseIsa portable(Isa::kPortable);
        RandomMarkers markers(99);
        markers.Fill(whole.data(), whole.size());
    }
    testing::ForEachIsa([&] {
        RandomMarkers markers(99);
        std::vector<std::uint8_t> cut(whole.size());
        for (std::size_t at = 0, n = 1; at < cut.size(); at += n, n = n * 7 % 101 + 1) {
            n = std::min(n, cut.size() - at);
            markers.Fill(cut.data() + at, n);
        }
        EXPECT_EQ(cut, whole);
    });
}

}  // namespace
}  // namespace vorn::armour
