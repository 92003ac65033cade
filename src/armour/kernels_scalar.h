// The hot loops one element at a time. The portable kernels are these; the vector
// kernels run them on whatever their wide steps leave at the end of a run, so each
// scalar form exists once. Not part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "armour_internal.h"

namespace vorn::armour::detail {

// Writes the line end that follows each code line. One that fits in four bytes is
// stored as one word; the kernels have room past what they return.
class LineEnd {
public:
    explicit LineEnd(std::string_view eol) : eol_(eol) {
        if (eol.size() <= 4) std::memcpy(&short_, eol.data(), eol.size());
    }
    char* Put(char* at) const {
        if (eol_.size() <= 4) {
            std::memcpy(at, &short_, 4);
        } else {
            std::memcpy(at, eol_.data(), eol_.size());
        }
        return at + eol_.size();
    }

private:
    std::string_view eol_;
    std::uint32_t short_ = 0;
};

inline void DecodePairsScalar(const unsigned char* in, std::size_t pairs, char* out) {
    for (std::size_t i = 0; i < pairs; ++i) {
        out[i] = static_cast<char>(Decode(in[2 * i], in[2 * i + 1]));
    }
}

// Code lines one at a time with a kernel's decode_pairs.
template <void (*kDecodePairs)(const unsigned char*, std::size_t, char*)>
void DecodeLinesByPairs(const char* base, const std::uint32_t* ends, std::size_t count, char* out) {
    constexpr std::size_t kLine = 2 * kPairsPerLine;
    for (std::size_t k = 0; k < count; ++k) {
        kDecodePairs(reinterpret_cast<const unsigned char*>(base + ends[k] - kLine), kPairsPerLine,
                     out + k * kPairsPerLine);
    }
}

inline void OffsetCharsScalar(const unsigned char* in, std::size_t n, std::uint16_t pass,
                              char* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto word = static_cast<std::uint16_t>(in[i] + pass);
        out[2 * i] = static_cast<char>(word & 0xFF);
        out[2 * i + 1] = static_cast<char>(word >> 8);
    }
}

inline std::size_t TakeTextScalar(const unsigned char* in, std::size_t words, std::uint8_t pass,
                                  char* out) {
    for (std::size_t i = 0; i < words; ++i) {
        const unsigned word = in[2 * i] | (in[2 * i + 1] << 8);
        if (word == kLineEndWord || word == kEndWord) return i;
        out[i] = static_cast<char>(in[2 * i] - pass);
    }
    return words;
}

inline bool TextFitsScalar(const unsigned char* in, std::size_t words, std::uint16_t pass) {
    bool fits = true;
    for (std::size_t i = 0; i < words; ++i) {
        const auto word = static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        const bool raw = word == kLineEndWord || word == kEndWord;
        fits &= raw || static_cast<std::uint16_t>(word - pass) <= 0xFF;
    }
    return fits;
}

// The breaks in p[i, end) appended to at[count...]; returns the new count.
inline std::size_t FindBreaksScalar(const char* p, std::size_t i, std::size_t end,
                                    std::uint32_t* at, std::size_t count) {
    for (; i < end; ++i) {
        if (p[i] == '\n' || p[i] == '\r') at[count++] = static_cast<std::uint32_t>(i);
    }
    return count;
}

// UTF-8 validation one sequence at a time, after `ascii(p + i, n - i)` has skipped what
// it can of a run of plain ASCII at each step.
template <typename SkipAscii>
bool ValidUtf8Scalar(const unsigned char* p, std::size_t n, SkipAscii ascii) {
    std::size_t i = 0;
    while (i < n) {
        if (const std::size_t skip = ascii(p + i, n - i); skip > 0) {
            i += skip;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(p + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace vorn::armour::detail
