// The hot loops in plain C++ (most of them the scalar forms of kernels_scalar.h), and
// the choice of the form the processor runs best. The vector forms in the other
// kernels_*.cpp files give exactly these bytes.
#include <atomic>
#include <cstring>

#include "armour_internal.h"
#include "kernels_scalar.h"

namespace vorn::armour::detail {
namespace {

// Each line encodes kPairsPerLine bytes with EncodeScalar and then gets its line end; LineEnd may
// write four bytes for a shorter end, so out needs room past the returned position.
char* EncodeLines(const unsigned char* in, const std::uint8_t* choices, std::size_t lines,
                  std::string_view eol, char* out) {
    const LineEnd line_end(eol);
    for (std::size_t l = 0; l < lines; ++l) {
        out = line_end.Put(EncodeScalar(in, choices, kPairsPerLine, out));
        in += kPairsPerLine;
        choices += kPairsPerLine;
    }
    return out;
}

// k must be 1 to 31, because a shift by 32 is undefined for a 32-bit value.
inline std::uint32_t Rotl(std::uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

// state is four rows of kMarkerLanes words, and row j holds sj of each lane; every lane advances
// once per step in place, so the next call continues its sequence.
void MarkerSteps(std::uint32_t* state, std::size_t steps, std::uint8_t* out) {
    std::uint32_t* s0 = state;
    std::uint32_t* s1 = state + kMarkerLanes;
    std::uint32_t* s2 = state + 2 * kMarkerLanes;
    std::uint32_t* s3 = state + 3 * kMarkerLanes;
    for (std::size_t step = 0; step < steps; ++step) {
        for (std::size_t l = 0; l < kMarkerLanes; ++l) {
            // r comes from the state before this step's update.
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
            // Example: a half of 65535 gives 65535 * 15 >> 16 = 14.
            out[2 * l + 1] = static_cast<std::uint8_t>(((r >> 16) * kMarkerChoices) >> 16);
        }
        out += kMarkersPerStep;
    }
}

// Stops after the first 64-byte block that leaves more than kBreakFill breaks, which are the same
// points where the SSE2 form stops; *scanned tells the caller where to resume.
std::size_t FindBreaks(const char* p, std::size_t n, std::uint32_t* at, std::size_t* scanned) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < n && count <= kBreakFill) {
        const std::size_t end = n - i < 64 ? n : i + 64;
        count = FindBreaksScalar(p, i, end, at, count);
        i = end;
    }
    *scanned = i;
    return count;
}

bool ValidUtf8(const unsigned char* p, std::size_t n) {
    // Plain ASCII eight bytes at a time.
    return ValidUtf8Scalar(p, n, [](const unsigned char* at, std::size_t left) -> std::size_t {
        if (left < 8) return 0;
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        // Returns 0 when fewer than eight bytes remain or any of them has its top bit set, so the
        // scalar loop checks one sequence there.
        return (word & 0x8080808080808080ULL) == 0 ? 8 : 0;
    });
}

// SSE2 is the floor on x86-64, since every such processor has it.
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

const Kernels kPortableKernels = {
    Isa::kPortable, EncodeLines,       DecodePairsScalar, DecodeLinesByPairs<DecodePairsScalar>,
    MarkerSteps,    OffsetCharsScalar, TakeTextScalar,    FindBreaks,
    ValidUtf8,      TextFitsScalar};

// Null until ChooseKernels or SelectIsa stores a table.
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

// Returns false and keeps the current table when the form is not built here or the processor lacks
// it; kPortable always succeeds.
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
