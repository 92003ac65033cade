// The hot loops with AVX-512 (F, BW, VL and VBMI), used only when the processor has all
// four. Byte lookups take the pair table whole: 256 entries in four registers.
// Masked loads and stores handle the ends of runs without reading or writing past them.
#if defined(__x86_64__)

// GCC 12 warns about the deliberately undefined register that several AVX-512
// intrinsics start from (its bug 105593); nothing here reads uninitialised data.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <array>
#include <cstring>

#include "armour_internal.h"
#include "kernels_scalar.h"

#define VORN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace vorn::armour::detail {
namespace {

// The pair table split into value characters and band starts, 64 bytes to a register.
struct PairTables {
    alignas(64) std::array<std::uint8_t, 256> value;
    alignas(64) std::array<std::uint8_t, 256> band;
};

constexpr PairTables MakePairTables() {
    PairTables t{};
    for (std::size_t b = 0; b < 256; ++b) {
        t.value[b] = static_cast<std::uint8_t>(kEncode[b] & 0xFF);
        t.band[b] = static_cast<std::uint8_t>(kEncode[b] >> 8);
    }
    return t;
}

constexpr PairTables kPairTables = MakePairTables();

VORN_AVX512 inline __m512i Load512(const void* p) {
    return _mm512_loadu_si512(p);
}
VORN_AVX512 inline void Store512(void* p, __m512i v) {
    _mm512_storeu_si512(p, v);
}
VORN_AVX512 inline __m512i Words(int v) {
    return _mm512_set1_epi16(static_cast<short>(v));
}
VORN_AVX512 inline __mmask64 FirstBytes(std::size_t n) {
    return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}
VORN_AVX512 inline __mmask32 FirstWords(std::size_t n) {
    return n >= 32 ? ~__mmask32{0} : (__mmask32{1} << n) - 1;
}

struct Lookup {
    __m512i q0, q1, q2, q3;  // entries 0-63, 64-127, 128-191, 192-255
    VORN_AVX512 explicit Lookup(const std::array<std::uint8_t, 256>& table)
        : q0(Load512(table.data())),
          q1(Load512(table.data() + 64)),
          q2(Load512(table.data() + 128)),
          q3(Load512(table.data() + 192)) {}
    VORN_AVX512 __m512i operator()(__m512i x) const {
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), _mm512_permutex2var_epi8(q0, x, q1),
                                      _mm512_permutex2var_epi8(q2, x, q3));
    }
};

// Byte j of the output takes value character j/2 (j even) or marker character j/2
// (j odd), starting at pair `first`.
VORN_AVX512 inline __m512i InterleaveFrom(int first) {
    alignas(64) std::uint8_t index[64];
    for (int j = 0; j < 64; ++j) {
        index[j] = static_cast<std::uint8_t>(((first + j / 2) & 63) | (j % 2 == 1 ? 64 : 0));
    }
    return _mm512_load_si512(index);
}

VORN_AVX512 char* EncodeLines(const unsigned char* in, const std::uint8_t* choices,
                              std::size_t lines, std::string_view eol, char* out) {
    const Lookup value_of(kPairTables.value);
    const Lookup band_of(kPairTables.band);
    const __m512i fourteen = _mm512_set1_epi8(14);
    const __m512i first_line = InterleaveFrom(0);
    const __m512i second_line = InterleaveFrom(static_cast<int>(kPairsPerLine));
    const LineEnd line_end(eol);
    for (std::size_t l = 0; l < lines; l += 2) {
        // Two lines at a time, or the last one alone.
        const std::size_t bytes = (lines - l >= 2 ? 2 : 1) * kPairsPerLine;
        const __m512i x = _mm512_maskz_loadu_epi8(FirstBytes(bytes), in);
        const __m512i c = _mm512_maskz_loadu_epi8(FirstBytes(bytes), choices);
        const __m512i value = value_of(x);
        const __m512i marker = _mm512_add_epi8(band_of(x), _mm512_min_epu8(c, fourteen));
        // 64 characters are stored for 60; the line end and the next line cover the rest.
        Store512(out, _mm512_permutex2var_epi8(value, first_line, marker));
        out = line_end.Put(out + 2 * kPairsPerLine);
        if (bytes > kPairsPerLine) {
            Store512(out, _mm512_permutex2var_epi8(value, second_line, marker));
            out = line_end.Put(out + 2 * kPairsPerLine);
        }
        in += bytes;
        choices += bytes;
    }
    return out;
}

// 32 pairs to 32 bytes: every byte is looked up in the decode table (what to add to
// a value character, by marker), the marker bytes' entries are moved onto their value
// bytes and added, and the low byte of each pair is the result. Bytes above 127 are
// looked up as 127, which like them lies in no band.
VORN_AVX512 inline __m256i Decode32(__m512i x, __m512i table_lo, __m512i table_hi) {
    const __m512i index = _mm512_min_epu8(x, _mm512_set1_epi8(127));
    const __m512i add = _mm512_permutex2var_epi8(table_lo, index, table_hi);
    return _mm512_cvtepi16_epi8(_mm512_add_epi16(x, _mm512_srli_epi16(add, 8)));
}

VORN_AVX512 void DecodePairs(const unsigned char* in, std::size_t pairs, char* out) {
    const __m512i table_lo = Load512(kDecode.data());
    const __m512i table_hi = Load512(kDecode.data() + 64);
    if (pairs == kPairsPerLine) {  // one whole code line, by far the most common call
        const __m512i x = _mm512_maskz_loadu_epi8(FirstBytes(2 * kPairsPerLine), in);
        _mm256_mask_storeu_epi8(out, FirstWords(kPairsPerLine), Decode32(x, table_lo, table_hi));
        return;
    }
    std::size_t i = 0;
    for (; i + 32 <= pairs; i += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            Decode32(Load512(in + 2 * i), table_lo, table_hi));
    }
    if (i < pairs) {
        const std::size_t n = pairs - i;
        const __m512i x = _mm512_maskz_loadu_epi8(FirstBytes(2 * n), in + 2 * i);
        _mm256_mask_storeu_epi8(out + i, FirstWords(n), Decode32(x, table_lo, table_hi));
    }
}

VORN_AVX512 void DecodeLines(const char* base, const std::uint32_t* ends, std::size_t count,
                             char* out) {
    const __m512i table_lo = Load512(kDecode.data());
    const __m512i table_hi = Load512(kDecode.data() + 64);
    const __mmask64 line = FirstBytes(2 * kPairsPerLine);
    const __mmask32 bytes = FirstWords(kPairsPerLine);
    for (std::size_t k = 0; k < count; ++k) {
        const __m512i x = _mm512_maskz_loadu_epi8(line, base + ends[k] - 2 * kPairsPerLine);
        _mm256_mask_storeu_epi8(out + k * kPairsPerLine, bytes, Decode32(x, table_lo, table_hi));
    }
}

struct Generator {
    __m512i s0, s1, s2, s3;
    // One xoshiro128++ step in every lane; the exclusive-ors fold into three-way ones.
    VORN_AVX512 __m512i Next() {
        const __m512i r = _mm512_add_epi32(_mm512_rol_epi32(_mm512_add_epi32(s0, s3), 7), s0);
        const __m512i t = _mm512_slli_epi32(s1, 9);
        const __m512i s3_s1 = _mm512_xor_si512(s3, s1);
        const __m512i new_s1 = _mm512_ternarylogic_epi32(s1, s2, s0, 0x96);
        const __m512i new_s0 = _mm512_xor_si512(s0, s3_s1);
        s2 = _mm512_ternarylogic_epi32(s2, s0, t, 0x96);
        s3 = _mm512_rol_epi32(s3_s1, 11);
        s1 = new_s1;
        s0 = new_s0;
        return r;
    }
};

VORN_AVX512 void MarkerSteps(std::uint32_t* state, std::size_t steps, std::uint8_t* out) {
    static_assert(kMarkerLanes == 16, "one register holds every lane");
    Generator g{Load512(state), Load512(state + kMarkerLanes), Load512(state + 2 * kMarkerLanes),
                Load512(state + 3 * kMarkerLanes)};
    const __m512i fifteen = Words(kMarkerChoices);
    // The low byte of every 16-bit lane of two steps, in order.
    alignas(64) std::uint8_t even[64];
    for (int j = 0; j < 64; ++j) even[j] = static_cast<std::uint8_t>(2 * j);
    const __m512i low_bytes = _mm512_load_si512(even);
    std::size_t step = 0;
    for (; step + 2 <= steps; step += 2) {
        const __m512i a = _mm512_mulhi_epu16(g.Next(), fifteen);
        const __m512i b = _mm512_mulhi_epu16(g.Next(), fifteen);
        Store512(out + kMarkersPerStep * step, _mm512_permutex2var_epi8(a, low_bytes, b));
    }
    if (step < steps) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kMarkersPerStep * step),
                            _mm512_cvtepi16_epi8(_mm512_mulhi_epu16(g.Next(), fifteen)));
    }
    Store512(state, g.s0);
    Store512(state + kMarkerLanes, g.s1);
    Store512(state + 2 * kMarkerLanes, g.s2);
    Store512(state + 3 * kMarkerLanes, g.s3);
}

VORN_AVX512 void OffsetChars(const unsigned char* in, std::size_t n, std::uint16_t pass,
                             char* out) {
    const __m512i p = Words(pass);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        Store512(out + 2 * i, _mm512_add_epi16(_mm512_cvtepu8_epi16(x), p));
    }
    if (i < n) {
        const std::size_t m = n - i;
        const __m256i x = _mm256_maskz_loadu_epi8(FirstWords(m), in + i);
        _mm512_mask_storeu_epi8(out + 2 * i, FirstBytes(2 * m),
                                _mm512_add_epi16(_mm512_cvtepu8_epi16(x), p));
    }
}

VORN_AVX512 std::size_t TakeText(const unsigned char* in, std::size_t words, std::uint8_t pass,
                                 char* out) {
    const __m512i p = Words(pass);
    for (std::size_t i = 0; i < words; i += 32) {
        const std::size_t m = words - i < 32 ? words - i : 32;
        // Words past the run read as 0xFFFF, neither a line end nor an end word.
        const __m512i x =
            _mm512_mask_loadu_epi8(_mm512_set1_epi8(-1), FirstBytes(2 * m), in + 2 * i);
        _mm256_mask_storeu_epi8(out + i, FirstWords(m),
                                _mm512_cvtepi16_epi8(_mm512_sub_epi16(x, p)));
        const __mmask32 raw = _mm512_cmpeq_epi16_mask(x, Words(kLineEndWord)) |
                              _mm512_cmpeq_epi16_mask(x, Words(kEndWord));
        if (raw != 0) return i + static_cast<std::size_t>(__builtin_ctz(raw));
    }
    return words;
}

VORN_AVX512 std::size_t FindBreaks(const char* p, std::size_t n, std::uint32_t* at,
                                   std::size_t* scanned) {
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i cr = _mm512_set1_epi8('\r');
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 64 <= n && count <= kBreakFill; i += 64) {
        const __m512i x = Load512(p + i);
        const __mmask64 hit = _mm512_cmpeq_epi8_mask(x, lf) | _mm512_cmpeq_epi8_mask(x, cr);
        count += PutBits(hit, i, at + count);
    }
    if (i < n && i + 64 > n && count <= kBreakFill) {
        const __mmask64 valid = FirstBytes(n - i);
        const __m512i x = _mm512_maskz_loadu_epi8(valid, p + i);
        const __mmask64 hit =
            (_mm512_cmpeq_epi8_mask(x, lf) | _mm512_cmpeq_epi8_mask(x, cr)) & valid;
        count += PutBits(hit, i, at + count);
        i = n;
    }
    *scanned = i;
    return count;
}

}  // namespace

const Kernels& Avx512Kernels() noexcept {
    // UTF-8 validation and the text words' shape keep their AVX2 forms.
    static const Kernels kernels = {Isa::kAvx512,
                                    EncodeLines,
                                    DecodePairs,
                                    DecodeLines,
                                    MarkerSteps,
                                    OffsetChars,
                                    TakeText,
                                    FindBreaks,
                                    kAvx2Kernels.valid_utf8,
                                    kAvx2Kernels.text_fits};
    return kernels;
}

bool HasAvx512() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

}  // namespace vorn::armour::detail

#endif
