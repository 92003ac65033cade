// The hot loops in plain C++, and the choice of the form the processor runs best. The
// vector forms in kernels_sse2.cpp and kernels_avx2.cpp give exactly these bytes.
#include <atomic>
#include <cstring>

#include "armour_internal.h"

namespace vorn::armour::detail {
namespace {

char* PutEol(std::string_view eol, char* out) {
    std::memcpy(out, eol.data(), eol.size());
    return out + eol.size();
}

char* EncodeLines(const unsigned char* in, const std::uint8_t* choices, std::size_t lines,
                  std::string_view eol, char* out) {
    for (std::size_t l = 0; l < lines; ++l) {
        out = EncodeScalar(in, choices, kPairsPerLine, out);
        out = PutEol(eol, out);
        in += kPairsPerLine;
        choices += kPairsPerLine;
    }
    return out;
}

void DecodePairs(const unsigned char* in, std::size_t pairs, char* out) {
    for (std::size_t i = 0; i < pairs; ++i)
        out[i] = static_cast<char>(Decode(in[2 * i], in[2 * i + 1]));
}

void DecodeLines(const char* base, const std::uint32_t* starts, std::size_t count, char* out) {
    for (std::size_t k = 0; k < count; ++k) {
        DecodePairs(reinterpret_cast<const unsigned char*>(base + starts[k]), kPairsPerLine,
                    out + k * kPairsPerLine);
    }
}

inline std::uint32_t Rotl(std::uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

void MarkerSteps(std::uint32_t* state, std::size_t steps, std::uint8_t* out) {
    std::uint32_t* s0 = state;
    std::uint32_t* s1 = state + kMarkerLanes;
    std::uint32_t* s2 = state + 2 * kMarkerLanes;
    std::uint32_t* s3 = state + 3 * kMarkerLanes;
    for (std::size_t step = 0; step < steps; ++step) {
        for (std::size_t l = 0; l < kMarkerLanes; ++l) {
            const std::uint32_t r = Rotl(s0[l] + s3[l], 7) + s0[l];
            const std::uint32_t t = s1[l] << 9;
            s2[l] ^= s0[l];
            s3[l] ^= s1[l];
            s1[l] ^= s2[l];
            s0[l] ^= s3[l];
            s2[l] ^= t;
            s3[l] = Rotl(s3[l], 11);
            // 16 random bits scaled to 0..14.
            out[2 * l] = static_cast<std::uint8_t>(((r & 0xFFFF) * kMarkerChoices) >> 16);
            out[2 * l + 1] = static_cast<std::uint8_t>(((r >> 16) * kMarkerChoices) >> 16);
        }
        out += kMarkersPerStep;
    }
}

void OffsetChars(const unsigned char* in, std::size_t n, std::uint16_t pass, char* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto word = static_cast<std::uint16_t>(in[i] + pass);
        out[2 * i] = static_cast<char>(word & 0xFF);
        out[2 * i + 1] = static_cast<char>(word >> 8);
    }
}

std::size_t TakeText(const unsigned char* in, std::size_t words, std::uint8_t pass, char* out) {
    for (std::size_t i = 0; i < words; ++i) {
        const unsigned word = in[2 * i] | (in[2 * i + 1] << 8);
        if (word == kLineEndWord || word == kEndWord) return i;
        out[i] = static_cast<char>(in[2 * i] - pass);
    }
    return words;
}

std::size_t FindBreaks(const char* p, std::size_t n, std::uint32_t* at, std::size_t* scanned) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < n && count <= kBreakFill) {
        const std::size_t end = n - i < 64 ? n : i + 64;
        for (; i < end; ++i) {
            if (p[i] == '\n' || p[i] == '\r') at[count++] = static_cast<std::uint32_t>(i);
        }
    }
    *scanned = i;
    return count;
}

bool ValidUtf8(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t len = Utf8SequenceLength(p + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

const Kernels* Best() noexcept {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (HasAvx512()) return &Avx512Kernels();
    if (__builtin_cpu_supports("avx2")) return &kAvx2Kernels;
    return &kSse2Kernels;
#else
    return &kPortableKernels;
#endif
}

}  // namespace

const Kernels kPortableKernels = {Isa::kPortable, EncodeLines, DecodePairs,
                                  DecodeLines,    MarkerSteps, OffsetChars,
                                  TakeText,       FindBreaks,  ValidUtf8};

std::atomic<const Kernels*> g_active_kernels{nullptr};

const Kernels& ChooseKernels() noexcept {
    const Kernels* k = Best();
    g_active_kernels.store(k, std::memory_order_relaxed);
    return *k;
}

}  // namespace vorn::armour::detail

namespace vorn::armour {

Isa ActiveIsa() noexcept {
    return detail::ActiveKernels().isa;
}

bool SelectIsa(Isa isa) noexcept {
    using namespace detail;
    const Kernels* k = nullptr;
    switch (isa) {
        case Isa::kPortable:
            k = &kPortableKernels;
            break;
        case Isa::kSse2:
#if defined(__x86_64__)
            k = &kSse2Kernels;
#endif
            break;
        case Isa::kAvx2:
#if defined(__x86_64__)
            __builtin_cpu_init();
            if (__builtin_cpu_supports("avx2")) k = &kAvx2Kernels;
#endif
            break;
        case Isa::kAvx512:
#if defined(__x86_64__)
            if (HasAvx512()) k = &Avx512Kernels();
#endif
            break;
    }
    if (k == nullptr) return false;
    g_active_kernels.store(k, std::memory_order_relaxed);
    return true;
}

}  // namespace vorn::armour
