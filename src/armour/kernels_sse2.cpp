// The hot loops with SSE2, which every x86-64 processor has. The arithmetic follows
// the pair table: a byte's range index k (0 to 5) is the number of range starts it has
// passed, its value character is byte + 100 - 50k and its band starts at 33 + 15k.
#if defined(__x86_64__)

#include <emmintrin.h>

#include <cstring>

#include "armour_internal.h"
#include "kernels_scalar.h"

namespace vorn::armour::detail {
namespace {

// These loads and stores are unaligned, so buffers need no 16-byte alignment.
inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline __m128i Bytes(int v) {
    return _mm_set1_epi8(static_cast<char>(v));
}
inline __m128i Words(int v) {
    return _mm_set1_epi16(static_cast<short>(v));
}

// bytes >= t, for bytes already flipped by 0x80 so that a signed compare works.
inline __m128i AtLeast(__m128i flipped, int t) {
    // SSE2 compares bytes only as signed; flipping the top bit of both sides keeps unsigned order,
    // and >= t is tested as > t - 1.
    return _mm_cmpgt_epi8(flipped, Bytes((t - 1) ^ 0x80));
}

// Pairs of 16 bytes: value characters and marker characters.
inline void Encode16(__m128i x, __m128i choice, __m128i* value, __m128i* marker) {
    // Markers are 33 + 15k + min(choice, 14), so they stay within 33 to 122.
    const __m128i f = _mm_xor_si128(x, Bytes(0x80));
    // Adding the -1 masks of the five range starts gives -k; byte 130 passes three of them, so k =
    // 3.
    __m128i neg_k = _mm_add_epi8(_mm_add_epi8(AtLeast(f, 27), AtLeast(f, 32)),
                                 _mm_add_epi8(AtLeast(f, 127), AtLeast(f, 132)));
    neg_k = _mm_add_epi8(neg_k, AtLeast(f, 227));
    const __m128i k = _mm_sub_epi8(_mm_setzero_si128(), neg_k);
    // k is at most 5, so shifting 16-bit lanes moves no bit into the next byte.
    const __m128i k16 = _mm_slli_epi16(k, 4);
    const __m128i k15 = _mm_sub_epi8(k16, k);
    // SSE2 has no byte multiply, so 15k is 16k - k and 50k is 32k + 16k + 2k; k = 3 gives 45 and
    // 150, and the value is 130 + 100 - 150 = 80.
    const __m128i k50 = _mm_add_epi8(_mm_add_epi8(_mm_slli_epi16(k, 5), k16), _mm_add_epi8(k, k));
    *value = _mm_sub_epi8(_mm_add_epi8(x, Bytes(100)), k50);
    *marker = _mm_add_epi8(_mm_add_epi8(_mm_min_epu8(choice, Bytes(14)), Bytes(33)), k15);
}

char* EncodeLines(const unsigned char* in, const std::uint8_t* choices, std::size_t lines,
                  std::string_view eol, char* out) {
    const LineEnd line_end(eol);
    for (std::size_t l = 0; l < lines; ++l) {
        __m128i value, marker;
        // Bytes 0-15 and 14-29: the two pairs in the overlap are written twice alike.
        Encode16(Load(in), Load(choices), &value, &marker);
        // Each value character is followed by its marker; bytes 0 to 15 fill out[0, 32) and bytes
        // 14 to 29 fill out[28, 60).
        Store(out, _mm_unpacklo_epi8(value, marker));
        Store(out + 16, _mm_unpackhi_epi8(value, marker));
        Encode16(Load(in + 14), Load(choices + 14), &value, &marker);
        Store(out + 28, _mm_unpacklo_epi8(value, marker));
        Store(out + 44, _mm_unpackhi_epi8(value, marker));
        out = line_end.Put(out + 2 * kPairsPerLine);
        in += kPairsPerLine;
        choices += kPairsPerLine;
    }
    return out;
}

// 8 pairs to 8 bytes, one in each 16-bit lane. The band is (marker - 33) / 15, taken
// as a multiply; markers outside 33 to 122 give a band above 5 and no shift.
inline __m128i Decode8(__m128i x) {
    // The low byte is the value and the high byte is the marker, as EncodeLines lays out each
    // pair.
    const __m128i value = _mm_and_si128(x, Words(0xFF));
    const __m128i marker = _mm_srli_epi16(x, 8);
    // 4370 / 65536 is just over 1/15: marker 78 gives 45 * 4370 >> 16 = 3, 47 gives 0 and 48 gives
    // 1; below 33 the subtraction wraps to a band far above 5.
    const __m128i band = _mm_mulhi_epu16(_mm_sub_epi16(marker, Words(33)), Words(4370));
    const __m128i in_band = _mm_cmpgt_epi16(Words(6), band);
    const __m128i shift =
        _mm_and_si128(in_band, _mm_sub_epi16(_mm_mullo_epi16(band, Words(50)), Words(100)));
    return _mm_and_si128(_mm_add_epi16(value, shift), Words(0xFF));
}

void DecodePairs(const unsigned char* in, std::size_t pairs, char* out) {
    std::size_t i = 0;
    for (; i + 16 <= pairs; i += 16) {
        Store(out + i, _mm_packus_epi16(Decode8(Load(in + 2 * i)), Decode8(Load(in + 2 * i + 16))));
    }
    // A remainder after 16 or more pairs is covered by decoding the last 16 again, which rewrites
    // the same bytes; fewer than 16 pairs go 8 at a time, then through the scalar loop.
    if (i < pairs && pairs >= 16) {
        i = pairs - 16;  // the last 16 again; the overlap decodes alike
        Store(out + i, _mm_packus_epi16(Decode8(Load(in + 2 * i)), Decode8(Load(in + 2 * i + 16))));
        return;
    }
    for (; i + 8 <= pairs; i += 8) {
        const __m128i b = Decode8(Load(in + 2 * i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(b, b));
    }
    DecodePairsScalar(in + 2 * i, pairs - i, out + i);
}

inline __m128i Rotl(__m128i x, int k) {
    return _mm_or_si128(_mm_slli_epi32(x, k), _mm_srli_epi32(x, 32 - k));
}

// This is the portable generator with four lanes to a register; Next returns r from the state
// before its update.
struct Lanes {
    __m128i s0, s1, s2, s3;
    __m128i Next() {
        const __m128i r = _mm_add_epi32(Rotl(_mm_add_epi32(s0, s3), 7), s0);
        const __m128i t = _mm_slli_epi32(s1, 9);
        s2 = _mm_xor_si128(s2, s0);
        s3 = _mm_xor_si128(s3, s1);
        s1 = _mm_xor_si128(s1, s2);
        s0 = _mm_xor_si128(s0, s3);
        s2 = _mm_xor_si128(s2, t);
        s3 = Rotl(s3, 11);
        return r;
    }
};

void MarkerSteps(std::uint32_t* state, std::size_t steps, std::uint8_t* out) {
    // Four lanes to a register, four registers to a row of the state.
    Lanes lanes[4];
    for (std::size_t g = 0; g < 4; ++g) {
        lanes[g] = {Load(state + 4 * g), Load(state + kMarkerLanes + 4 * g),
                    Load(state + 2 * kMarkerLanes + 4 * g), Load(state + 3 * kMarkerLanes + 4 * g)};
    }
    const __m128i fifteen = Words(kMarkerChoices);
    for (std::size_t step = 0; step < steps; ++step) {
        // Each 16-bit half of a random word times 15, high half: 0 to 14.
        for (std::size_t g = 0; g < 4; g += 2) {
            const __m128i a = _mm_mulhi_epu16(lanes[g].Next(), fifteen);
            const __m128i b = _mm_mulhi_epu16(lanes[g + 1].Next(), fifteen);
            // Each word pair is a lane's low half then its high half, as in the portable form; g =
            // 0 writes lanes 0 to 7 and g = 2 writes lanes 8 to 15 at offset 16.
            Store(out + kMarkersPerStep * step + 8 * g, _mm_packus_epi16(a, b));
        }
    }
    // The state is written back so the next call, in any form, continues each lane.
    for (std::size_t g = 0; g < 4; ++g) {
        Store(state + 4 * g, lanes[g].s0);
        Store(state + kMarkerLanes + 4 * g, lanes[g].s1);
        Store(state + 2 * kMarkerLanes + 4 * g, lanes[g].s2);
        Store(state + 3 * kMarkerLanes + 4 * g, lanes[g].s3);
    }
}

void OffsetChars(const unsigned char* in, std::size_t n, std::uint16_t pass, char* out) {
    const __m128i p = Words(pass);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = Load(in + i);
        // Byte 200 with pass 100 gives word 300, stored as 0x2C then 0x01, as in the scalar form.
        Store(out + 2 * i, _mm_add_epi16(_mm_unpacklo_epi8(x, zero), p));
        Store(out + 2 * i + 16, _mm_add_epi16(_mm_unpackhi_epi8(x, zero), p));
    }
    OffsetCharsScalar(in + i, n - i, pass, out + 2 * i);
}

std::size_t TakeText(const unsigned char* in, std::size_t words, std::uint8_t pass, char* out) {
    const __m128i p = Words(pass);
    std::size_t i = 0;
    for (; i + 8 <= words; i += 8) {
        const __m128i x = Load(in + 2 * i);
        const __m128i c = _mm_and_si128(_mm_sub_epi16(x, p), Words(0xFF));
        // The low byte of word - pass equals the scalar low byte minus pass; all eight characters
        // are stored before the check, so out may hold up to eight past the returned count.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(c, c));
        const int raw = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, Words(kLineEndWord)),
                                                       _mm_cmpeq_epi16(x, Words(kEndWord))));
        if (raw != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(raw))) / 2;
    }
    return i + TakeTextScalar(in + 2 * i, words - i, pass, out + i);
}

bool TextFits(const unsigned char* in, std::size_t words, std::uint16_t pass) {
    const __m128i p = Words(pass);
    __m128i all = Words(-1);
    std::size_t i = 0;
    for (; i + 8 <= words; i += 8) {
        const __m128i x = Load(in + 2 * i);
        const __m128i byte =
            _mm_cmpeq_epi16(_mm_srli_epi16(_mm_sub_epi16(x, p), 8), _mm_setzero_si128());
        const __m128i raw = _mm_or_si128(_mm_cmpeq_epi16(x, Words(kLineEndWord)),
                                         _mm_cmpeq_epi16(x, Words(kEndWord)));
        all = _mm_and_si128(all, _mm_or_si128(byte, raw));
    }
    return _mm_movemask_epi8(all) == 0xFFFF && TextFitsScalar(in + 2 * i, words - i, pass);
}

// Bit j is set when p[j] is LF or CR.
inline unsigned BreaksIn16(const char* p) {
    const __m128i x = Load(p);
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(x, Bytes('\n')), _mm_cmpeq_epi8(x, Bytes('\r')))));
}

std::size_t FindBreaks(const char* p, std::size_t n, std::uint32_t* at, std::size_t* scanned) {
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 64 <= n && count <= kBreakFill; i += 64) {
        // Bit j of the mask stands for byte i + j.
        const std::uint64_t mask = BreaksIn16(p + i) | std::uint64_t{BreaksIn16(p + i + 16)} << 16 |
                                   std::uint64_t{BreaksIn16(p + i + 32)} << 32 |
                                   std::uint64_t{BreaksIn16(p + i + 48)} << 48;
        count += PutBits(mask, i, at + count);
    }
    // With under 64 bytes left, the scalar form finishes only while the count limit holds;
    // otherwise *scanned stays at i, where the portable form stops too.
    if (i + 64 > n && count <= kBreakFill) {
        count = FindBreaksScalar(p, i, n, at, count);
        i = n;
    }
    *scanned = i;
    return count;
}

bool ValidUtf8(const unsigned char* p, std::size_t n) {
    // Plain ASCII sixteen bytes at a time.
    return ValidUtf8Scalar(p, n, [](const unsigned char* at, std::size_t left) -> std::size_t {
        // When no byte among the sixteen has its top bit set, all sixteen are plain ASCII.
        return left >= 16 && _mm_movemask_epi8(Load(at)) == 0 ? 16 : 0;
    });
}

}  // namespace

const Kernels kSse2Kernels = {
    Isa::kSse2,  EncodeLines, DecodePairs, DecodeLinesByPairs<DecodePairs>,
    MarkerSteps, OffsetChars, TakeText,    FindBreaks,
    ValidUtf8,   TextFits};

}  // namespace vorn::armour::detail

#endif
