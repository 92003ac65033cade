// The hot loops with AVX2, used only when the processor has it; the arithmetic is that
// of kernels_sse2.cpp on 32 bytes at a time, with table lookups for the range index.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "armour_internal.h"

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
    std::uint32_t eol4 = 0;
    const bool short_eol = eol.size() <= 4;
    if (short_eol) std::memcpy(&eol4, eol.data(), eol.size());
    for (std::size_t l = 0; l < lines; ++l) {
        // Bytes 0-15 in the low lane and 14-29 in the high one, so nothing past the
        // line is read; the two pairs in the overlap are written twice alike.
        __m256i value, marker;
        Encode32(LoadHalves(in, in + 14), LoadHalves(choices, choices + 14), &value, &marker);
        const __m256i lo = _mm256_unpacklo_epi8(value, marker);  // pairs 0-7 | 14-21
        const __m256i hi = _mm256_unpackhi_epi8(value, marker);  // pairs 8-15 | 22-29
        Store256(out, _mm256_permute2x128_si256(lo, hi, 0x20));
        Store256(out + 28, _mm256_permute2x128_si256(lo, hi, 0x31));
        if (short_eol) {
            std::memcpy(out + 60, &eol4, 4);
        } else {
            std::memcpy(out + 60, eol.data(), eol.size());
        }
        out += 60 + eol.size();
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

VORN_AVX2 void DecodePairs(const unsigned char* in, std::size_t pairs, char* out) {
    if (pairs < 32) {
        kSse2Kernels.decode_pairs(in, pairs, out);
        return;
    }
    std::size_t i = 0;
    for (; i + 32 <= pairs; i += 32) Store256(out + i, Decode32(in + 2 * i));
    if (i < pairs) Store256(out + pairs - 32, Decode32(in + 2 * (pairs - 32)));
}

VORN_AVX2 inline __m256i Rotl(__m256i x, int k) {
    return _mm256_or_si256(_mm256_slli_epi32(x, k), _mm256_srli_epi32(x, 32 - k));
}

VORN_AVX2 void MarkerSteps(std::uint32_t* state, std::size_t steps, std::uint8_t* out) {
    __m256i s0 = Load256(state), s1 = Load256(state + 8);
    __m256i s2 = Load256(state + 16), s3 = Load256(state + 24);
    const __m256i fifteen = Words(kMarkerChoices);
    const auto next = [&]() VORN_AVX2 {
        const __m256i r = _mm256_add_epi32(Rotl(_mm256_add_epi32(s0, s3), 7), s0);
        const __m256i t = _mm256_slli_epi32(s1, 9);
        s2 = _mm256_xor_si256(s2, s0);
        s3 = _mm256_xor_si256(s3, s1);
        s1 = _mm256_xor_si256(s1, s2);
        s0 = _mm256_xor_si256(s0, s3);
        s2 = _mm256_xor_si256(s2, t);
        s3 = Rotl(s3, 11);
        return _mm256_mulhi_epu16(r, fifteen);
    };
    std::size_t step = 0;
    for (; step + 2 <= steps; step += 2) {
        const __m256i a = next();
        const __m256i b = next();
        Store256(out + 16 * step, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    if (step < steps) {
        const __m256i a = next();
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + 16 * step),
            _mm_packus_epi16(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
    }
    Store256(state, s0);
    Store256(state + 8, s1);
    Store256(state + 16, s2);
    Store256(state + 24, s3);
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

VORN_AVX2 std::size_t FindBreak(const char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = Load256(p + i);
        const auto hit = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(x, Bytes('\n')), _mm256_cmpeq_epi8(x, Bytes('\r')))));
        if (hit != 0) return i + static_cast<std::size_t>(__builtin_ctz(hit));
    }
    return i + kSse2Kernels.find_break(p + i, n - i);
}

}  // namespace

const Kernels kAvx2Kernels = {Isa::kAvx2,  EncodeLines, DecodePairs, MarkerSteps,
                              OffsetChars, TakeText,    FindBreak};

}  // namespace vorn::armour::detail

#endif
