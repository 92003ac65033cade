// The hot loops with AVX2, used only when the processor has it; the arithmetic is that
// of kernels_sse2.cpp on 32 bytes at a time, with table lookups for the range index.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "armour_internal.h"
#include "kernels_scalar.h"

#define VORN_AVX2 __attribute__((target("avx2")))

namespace vorn::armour::detail {
namespace {

VORN_AVX2 inline __m256i Load256(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
VORN_AVX2 inline void Store256(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
VORN_AVX2 inline __m256i Bytes(int v) {
    return _mm256_set1_epi8(static_cast<char>(v));
}
VORN_AVX2 inline __m256i Words(int v) {
    return _mm256_set1_epi16(static_cast<short>(v));
}
inline __m128i Load128(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// 16 bytes at `lo` in the low lane, 16 at `hi` in the high lane.
VORN_AVX2 inline __m256i LoadHalves(const void* lo, const void* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(lo)), Load128(hi), 1);
}

VORN_AVX2 inline __m256i AtLeast(__m256i flipped, int t) {
    return _mm256_cmpgt_epi8(flipped, Bytes((t - 1) ^ 0x80));
}

VORN_AVX2 inline void Encode32(__m256i x, __m256i choice, __m256i* value, __m256i* marker) {
    // By range index k: the value shift 100 - 50k and the band start 33 + 15k.
    const __m256i shift_of =
        _mm256_setr_epi8(100, 50, 0, -50, -100, 106, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 50, 0, -50,
                         -100, 106, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i band_of = _mm256_setr_epi8(33, 48, 63, 78, 93, 108, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             33, 48, 63, 78, 93, 108, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i f = _mm256_xor_si256(x, Bytes(0x80));
    __m256i neg_k = _mm256_add_epi8(_mm256_add_epi8(AtLeast(f, 27), AtLeast(f, 32)),
                                    _mm256_add_epi8(AtLeast(f, 127), AtLeast(f, 132)));
    neg_k = _mm256_add_epi8(neg_k, AtLeast(f, 227));
    const __m256i k = _mm256_sub_epi8(_mm256_setzero_si256(), neg_k);
    *value = _mm256_add_epi8(x, _mm256_shuffle_epi8(shift_of, k));
    *marker = _mm256_add_epi8(_mm256_min_epu8(choice, Bytes(14)), _mm256_shuffle_epi8(band_of, k));
}

VORN_AVX2 char* EncodeLines(const unsigned char* in, const std::uint8_t* choices, std::size_t lines,
                            std::string_view eol, char* out) {
    const LineEnd line_end(eol);
    for (std::size_t l = 0; l < lines; ++l) {
        // Bytes 0-15 in the low lane and 14-29 in the high one, so nothing past the
        // line is read; the two pairs in the overlap are written twice alike.
        __m256i value, marker;
        Encode32(LoadHalves(in, in + 14), LoadHalves(choices, choices + 14), &value, &marker);
        const __m256i lo = _mm256_unpacklo_epi8(value, marker);  // pairs 0-7 | 14-21
        const __m256i hi = _mm256_unpackhi_epi8(value, marker);  // pairs 8-15 | 22-29
        Store256(out, _mm256_permute2x128_si256(lo, hi, 0x20));
        Store256(out + 28, _mm256_permute2x128_si256(lo, hi, 0x31));
        out = line_end.Put(out + 2 * kPairsPerLine);
        in += kPairsPerLine;
        choices += kPairsPerLine;
    }
    return out;
}

VORN_AVX2 inline __m256i Decode16(__m256i x) {
    const __m256i value = _mm256_and_si256(x, Words(0xFF));
    const __m256i marker = _mm256_srli_epi16(x, 8);
    const __m256i band = _mm256_mulhi_epu16(_mm256_sub_epi16(marker, Words(33)), Words(4370));
    const __m256i in_band = _mm256_cmpgt_epi16(Words(6), band);
    const __m256i shift = _mm256_and_si256(
        in_band, _mm256_sub_epi16(_mm256_mullo_epi16(band, Words(50)), Words(100)));
    return _mm256_and_si256(_mm256_add_epi16(value, shift), Words(0xFF));
}

// 32 pairs to 32 bytes.
VORN_AVX2 inline __m256i Decode32(const unsigned char* in) {
    const __m256i packed = _mm256_packus_epi16(Decode16(Load256(in)), Decode16(Load256(in + 32)));
    return _mm256_permute4x64_epi64(packed, 0xD8);
}

// 16 pairs to 16 bytes.
VORN_AVX2 inline __m128i Decode16At(const unsigned char* in) {
    const __m256i b = Decode16(Load256(in));
    return _mm_packus_epi16(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
}

VORN_AVX2 void DecodePairs(const unsigned char* in, std::size_t pairs, char* out) {
    if (pairs < 16) {
        kSse2Kernels.decode_pairs(in, pairs, out);
        return;
    }
    // Whatever is left after the whole steps is done as the last 16 or 32 pairs again;
    // pairs in the overlap decode alike.
    std::size_t i = 0;
    for (; i + 32 <= pairs; i += 32) Store256(out + i, Decode32(in + 2 * i));
    if (i == pairs) return;
    if (pairs >= 32) {
        Store256(out + pairs - 32, Decode32(in + 2 * (pairs - 32)));
        return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Decode16At(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pairs - 16),
                     Decode16At(in + 2 * (pairs - 16)));
}

VORN_AVX2 void DecodeLines(const char* base, const std::uint32_t* ends, std::size_t count,
                           char* out) {
    for (std::size_t k = 0; k < count; ++k) {
        const auto* in = reinterpret_cast<const unsigned char*>(base + ends[k] - 2 * kPairsPerLine);
        char* to = out + k * kPairsPerLine;
        // Pairs 0-15 and 14-29; the two in the overlap decode alike.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), Decode16At(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 14), Decode16At(in + 28));
    }
}

VORN_AVX2 inline __m256i Rotl(__m256i x, int k) {
    return _mm256_or_si256(_mm256_slli_epi32(x, k), _mm256_srli_epi32(x, 32 - k));
}

struct Lanes {
    __m256i s0, s1, s2, s3;
    VORN_AVX2 __m256i Next() {
        const __m256i r = _mm256_add_epi32(Rotl(_mm256_add_epi32(s0, s3), 7), s0);
        const __m256i t = _mm256_slli_epi32(s1, 9);
        s2 = _mm256_xor_si256(s2, s0);
        s3 = _mm256_xor_si256(s3, s1);
        s1 = _mm256_xor_si256(s1, s2);
        s0 = _mm256_xor_si256(s0, s3);
        s2 = _mm256_xor_si256(s2, t);
        s3 = Rotl(s3, 11);
        return r;
    }
};

VORN_AVX2 void MarkerSteps(std::uint32_t* state, std::size_t steps, std::uint8_t* out) {
    // Lanes 0-7 and 8-15.
    Lanes a{Load256(state), Load256(state + kMarkerLanes), Load256(state + 2 * kMarkerLanes),
            Load256(state + 3 * kMarkerLanes)};
    Lanes b{Load256(state + 8), Load256(state + kMarkerLanes + 8),
            Load256(state + 2 * kMarkerLanes + 8), Load256(state + 3 * kMarkerLanes + 8)};
    const __m256i fifteen = Words(kMarkerChoices);
    for (std::size_t step = 0; step < steps; ++step) {
        const __m256i ra = _mm256_mulhi_epu16(a.Next(), fifteen);
        const __m256i rb = _mm256_mulhi_epu16(b.Next(), fifteen);
        Store256(out + kMarkersPerStep * step,
                 _mm256_permute4x64_epi64(_mm256_packus_epi16(ra, rb), 0xD8));
    }
    Store256(state, a.s0);
    Store256(state + kMarkerLanes, a.s1);
    Store256(state + 2 * kMarkerLanes, a.s2);
    Store256(state + 3 * kMarkerLanes, a.s3);
    Store256(state + 8, b.s0);
    Store256(state + kMarkerLanes + 8, b.s1);
    Store256(state + 2 * kMarkerLanes + 8, b.s2);
    Store256(state + 3 * kMarkerLanes + 8, b.s3);
}

VORN_AVX2 void OffsetChars(const unsigned char* in, std::size_t n, std::uint16_t pass, char* out) {
    const __m256i p = Words(pass);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        Store256(out + 2 * i, _mm256_add_epi16(_mm256_cvtepu8_epi16(Load128(in + i)), p));
        Store256(out + 2 * i + 32, _mm256_add_epi16(_mm256_cvtepu8_epi16(Load128(in + i + 16)), p));
    }
    kSse2Kernels.offset_chars(in + i, n - i, pass, out + 2 * i);
}

VORN_AVX2 std::size_t TakeText(const unsigned char* in, std::size_t words, std::uint8_t pass,
                               char* out) {
    const __m256i p = Words(pass);
    std::size_t i = 0;
    for (; i + 16 <= words; i += 16) {
        const __m256i x = Load256(in + 2 * i);
        const __m256i c = _mm256_and_si256(_mm256_sub_epi16(x, p), Words(0xFF));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + i),
            _mm_packus_epi16(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1)));
        const __m256i raw = _mm256_or_si256(_mm256_cmpeq_epi16(x, Words(kLineEndWord)),
                                            _mm256_cmpeq_epi16(x, Words(kEndWord)));
        const auto hit = static_cast<unsigned>(_mm256_movemask_epi8(raw));
        if (hit != 0) return i + static_cast<std::size_t>(__builtin_ctz(hit)) / 2;
    }
    return i + kSse2Kernels.take_text(in + 2 * i, words - i, pass, out + i);
}

VORN_AVX2 inline std::uint64_t BreaksIn32(const char* p) {
    const __m256i x = Load256(p);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(x, Bytes('\n')), _mm256_cmpeq_epi8(x, Bytes('\r')))));
}

VORN_AVX2 std::size_t FindBreaks(const char* p, std::size_t n, std::uint32_t* at,
                                 std::size_t* scanned) {
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 64 <= n && count <= kBreakFill; i += 64) {
        count += PutBits(BreaksIn32(p + i) | BreaksIn32(p + i + 32) << 32, i, at + count);
    }
    if (i + 64 > n && count <= kBreakFill) {
        count = FindBreaksScalar(p, i, n, at, count);
        i = n;
    }
    *scanned = i;
    return count;
}

// UTF-8 validation by nibble lookups (Keiser and Lemire, "Validating UTF-8 in less
// than one instruction per byte"): each byte pair is looked up by the first byte's high
// and low nibble and the second byte's high nibble; the three results share a bit only
// for an invalid pair. Third and fourth bytes of a sequence are checked apart.
constexpr int kTooShort = 1 << 0;      // lead or ASCII, then lead or ASCII where one was due
constexpr int kTooLong = 1 << 1;       // ASCII, then a continuation byte
constexpr int kOverlong3 = 1 << 2;     // E0 80..9F
constexpr int kTooLarge = 1 << 3;      // F4 90..BF and above
constexpr int kSurrogate = 1 << 4;     // ED A0..BF
constexpr int kOverlong2 = 1 << 5;     // C0, C1
constexpr int kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
constexpr int kOverlong4 = 1 << 6;     // F0 80..8F
constexpr int kTwoConts = 1 << 7;      // continuation, then continuation
constexpr int kCarry = kTooShort | kTooLong | kTwoConts;

// The same 16 entries in both lanes, for _mm256_shuffle_epi8.
VORN_AVX2 inline __m256i Table(int e0, int e1, int e2, int e3, int e4, int e5, int e6, int e7,
                               int e8, int e9, int e10, int e11, int e12, int e13, int e14,
                               int e15) {
    const __m128i t = _mm_setr_epi8(
        static_cast<char>(e0), static_cast<char>(e1), static_cast<char>(e2), static_cast<char>(e3),
        static_cast<char>(e4), static_cast<char>(e5), static_cast<char>(e6), static_cast<char>(e7),
        static_cast<char>(e8), static_cast<char>(e9), static_cast<char>(e10),
        static_cast<char>(e11), static_cast<char>(e12), static_cast<char>(e13),
        static_cast<char>(e14), static_cast<char>(e15));
    return _mm256_broadcastsi128_si256(t);
}

// The input shifted back by N bytes, the gap filled from the end of the previous block.
template <int N>
VORN_AVX2 inline __m256i Prev(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

struct Utf8Tables {
    __m256i byte1_high, byte1_low, byte2_high;
};

VORN_AVX2 inline Utf8Tables MakeUtf8Tables() {
    constexpr int kLarge = kTooLarge | kTooLarge1000;
    return {
        Table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
              kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
              kTooShort | kOverlong3 | kSurrogate, kTooShort | kLarge | kOverlong4),
        Table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
              kCarry | kTooLarge, kCarry | kLarge, kCarry | kLarge, kCarry | kLarge,
              kCarry | kLarge, kCarry | kLarge, kCarry | kLarge, kCarry | kLarge, kCarry | kLarge,
              kCarry | kLarge | kSurrogate, kCarry | kLarge, kCarry | kLarge),
        Table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
              kTooShort,
              kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
              kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
              kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
              kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort,
              kTooShort, kTooShort),
    };
}

// Error bits for one block of 32 bytes, given the block before it.
VORN_AVX2 inline __m256i Utf8Errors(const Utf8Tables& t, __m256i input, __m256i previous) {
    const __m256i nibble = Bytes(0x0F);
    const __m256i prev1 = Prev<1>(input, previous);
    const __m256i high1 = _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble);
    const __m256i low1 = _mm256_and_si256(prev1, nibble);
    const __m256i high2 = _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble);
    const __m256i special =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(t.byte1_high, high1),
                                          _mm256_shuffle_epi8(t.byte1_low, low1)),
                         _mm256_shuffle_epi8(t.byte2_high, high2));
    // Bytes two or three after a lead of a three- or four-byte sequence must be
    // continuations: the two-continuations bit is then expected, not an error.
    const __m256i third = _mm256_subs_epu8(Prev<2>(input, previous), Bytes(0xE0 - 0x80));
    const __m256i fourth = _mm256_subs_epu8(Prev<3>(input, previous), Bytes(0xF0 - 0x80));
    const __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth), Bytes(0x80));
    return _mm256_xor_si256(must_continue, special);
}

VORN_AVX2 bool ValidUtf8(const unsigned char* p, std::size_t n) {
    const Utf8Tables tables = MakeUtf8Tables();
    __m256i previous = _mm256_setzero_si256();
    __m256i errors = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i input = Load256(p + i);
        // A block of ASCII after a block that ended a sequence has nothing to check.
        if (_mm256_movemask_epi8(_mm256_or_si256(input, previous)) != 0) {
            errors = _mm256_or_si256(errors, Utf8Errors(tables, input, previous));
        }
        previous = input;
    }
    // The rest padded with ASCII, and one more block when nothing was left, so that a
    // sequence cut off by the end shows as too short.
    alignas(32) unsigned char last[32] = {};
    if (n > i) std::memcpy(last, p + i, n - i);  // p may be null when n is 0
    const __m256i input = Load256(last);
    errors = _mm256_or_si256(errors, Utf8Errors(tables, input, previous));
    return _mm256_testz_si256(errors, errors) != 0;
}

VORN_AVX2 bool TextFits(const unsigned char* in, std::size_t words, std::uint16_t pass) {
    const __m256i p = Words(pass);
    __m256i all = Words(-1);
    std::size_t i = 0;
    for (; i + 16 <= words; i += 16) {
        const __m256i x = Load256(in + 2 * i);
        const __m256i byte = _mm256_cmpeq_epi16(_mm256_srli_epi16(_mm256_sub_epi16(x, p), 8),
                                                _mm256_setzero_si256());
        const __m256i raw = _mm256_or_si256(_mm256_cmpeq_epi16(x, Words(kLineEndWord)),
                                            _mm256_cmpeq_epi16(x, Words(kEndWord)));
        all = _mm256_and_si256(all, _mm256_or_si256(byte, raw));
    }
    return _mm256_movemask_epi8(all) == -1 && kSse2Kernels.text_fits(in + 2 * i, words - i, pass);
}

}  // namespace

const Kernels kAvx2Kernels = {Isa::kAvx2,  EncodeLines, DecodePairs, DecodeLines, MarkerSteps,
                              OffsetChars, TakeText,    FindBreaks,  ValidUtf8,   TextFits};

}  // namespace vorn::armour::detail

#endif
