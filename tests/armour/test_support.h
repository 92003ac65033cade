// Small helpers shared by the codec tests: fixed marker sources, line splitting and
// building streams and blocks from plain values. The plain models the codec is held to
// are in model.h.
#pragma once

#include "armour.h"
#include "model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::armour::testing {

inline const char* IsaName(Isa isa) {
    switch (isa) {
        case Isa::kPortable:
            return "portable";
        case Isa::kSse2:
            return "SSE2";
        case Isa::kAvx2:
            return "AVX2";
        case Isa::kAvx512:
            return "AVX-512";
    }
    return "?";
}

// Runs the codec on one instruction set until it goes out of scope.
class UseIsa {
public:
    explicit UseIsa(Isa isa) : previous_(ActiveIsa()) { SelectIsa(isa); }
    ~UseIsa() { SelectIsa(previous_); }
    UseIsa(const UseIsa&) = delete;
    UseIsa& operator=(const UseIsa&) = delete;

private:
    Isa previous_;
};

// Runs `body` under every instruction set this processor has, the portable one first,
// naming the set in any failure. The codec must give the same bytes under each, markers
// included.
template <typename Body>
void ForEachIsa(Body body) {
    model::ForEachIsa([&](Isa isa) {
        SCOPED_TRACE(IsaName(isa));
        body();
    });
}

// Always the same marker choice, so a block is reproducible byte for byte.
class FixedMarkers final : public MarkerSource {
public:
    explicit FixedMarkers(std::uint8_t choice) : choice_(choice) {}
    void Fill(std::uint8_t* out, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) out[i] = choice_;
    }

private:
    std::uint8_t choice_;
};

inline constexpr const char* kStamp = "24/05/2024 - 10:00:00";

// Text split at CR LF, LF and lone CR, the way every reader of the tool takes it.
inline std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    LinesSink sink(lines);
    LineSplitter splitter(sink);
    splitter.Write(text);
    splitter.Finish();
    return lines;
}

// The lines of a real block for `text` under `key`, lines ended by CR LF.
inline std::vector<std::string> BlockOf(const std::vector<std::string>& text, std::string_view key,
                                        std::uint64_t seed = 1) {
    RandomMarkers markers(seed);
    return SplitLines(Encrypt(text, key, kStamp, markers, "\r\n"));
}

// What Decrypt gives for a block of `text` that came through intact.
inline std::vector<std::string> Expected(const std::vector<std::string>& text) {
    std::vector<std::string> lines = {std::string(kPayloadLabel), StampField(kStamp)};
    lines.insert(lines.end(), text.begin(), text.end());
    lines.emplace_back();
    return lines;
}

// The payload stream's bytes for `lines` under `key`.
inline std::string PayloadBytes(std::string_view key, std::string_view label,
                                std::string_view stamp, const std::vector<std::string>& lines) {
    std::string bytes;
    StringSink sink(bytes);
    PayloadWriter writer(PassValue(key), sink);
    writer.WriteHead(label, stamp);
    for (const std::string& line : lines) writer.WriteLine(line);
    writer.Close();
    return bytes;
}

// The words of a byte string read as 16-bit little-endian values.
inline std::vector<std::uint16_t> Words(std::string_view bytes) {
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        words.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                                   static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return words;
}

// The bytes a block reader gives for `lines`, with its outcome.
struct BlockBytes {
    Status status;
    std::string bytes;
};

inline BlockBytes ReadBlock(const std::vector<std::string>& lines) {
    BlockBytes result{Status::kNoBlock, {}};
    StringSink sink(result.bytes);
    BlockReader reader(sink);
    for (const std::string& line : lines) reader.AddLine(line);
    result.status = reader.Finish();
    return result;
}

// The block for raw `bytes`, lines without their line ends.
inline std::vector<std::string> WriteBlock(std::string_view bytes, std::uint8_t choice = 0) {
    std::string text;
    StringSink sink(text);
    FixedMarkers markers(choice);
    BlockWriter writer(sink, markers, "\n");
    writer.Write(bytes);
    writer.Close();
    return SplitLines(text);
}

// `s` written `n` times.
inline std::string Repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace vorn::armour::testing
