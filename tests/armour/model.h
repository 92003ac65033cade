// Plain, slow models of the codec: the block reader and the payload reader one
// character and one word at a time, line splitting, the pieces a text line is carried
// in and the payload stream a text gives. The codec tests and the fuzz targets hold the
// fast codec to them: any difference is a fault. Plain C++ without a test framework, so
// the fuzz targets can include it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "armour.h"

namespace vorn::model {

using armour::Status;

// The pair table: the marker character's band decides the shift of the value character.
inline std::uint8_t ReferenceDecodePair(unsigned char value, unsigned char marker) {
    int shift = 0;
    if (marker >= 33 && marker <= 47) {
        shift = -100;
    } else if (marker >= 48 && marker <= 62) {
        shift = -50;
    } else if (marker >= 63 && marker <= 77) {
        shift = 0;
    } else if (marker >= 78 && marker <= 92) {
        shift = 50;
    } else if (marker >= 93 && marker <= 107) {
        shift = 100;
    } else if (marker >= 108 && marker <= 122) {
        shift = 150;
    }
    return static_cast<std::uint8_t>((value + shift + 512) % 256);
}

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct ReferenceBlock {
    Status status = Status::kNoBlock;
    std::string bytes;
};

// Finds the first header, decodes every non-empty line after it up to the first exact
// trailer. Characters are paired across line ends, wherever the lines break; a lone
// character at the trailer is dropped and an odd byte count made even with a blank.
inline ReferenceBlock ReferenceReadBlock(const std::vector<std::string_view>& lines) {
    ReferenceBlock result;
    std::size_t i = 0;
    while (i < lines.size() && !SameIgnoringCase(lines[i], armour::kHeaderLine)) ++i;
    if (i == lines.size()) return result;
    result.status = Status::kIncomplete;

    int value = -1;  // a value character waiting for its marker
    for (++i; i < lines.size(); ++i) {
        if (lines[i] == armour::kTrailerLine) {
            if (result.bytes.size() % 2 == 1) result.bytes.push_back(' ');
            result.status = Status::kOk;
            return result;
        }
        for (char c : lines[i]) {
            const auto u = static_cast<unsigned char>(c);
            if (value < 0) {
                value = u;
            } else {
                result.bytes.push_back(
                    static_cast<char>(ReferenceDecodePair(static_cast<unsigned char>(value), u)));
                value = -1;
            }
        }
    }
    result.bytes.clear();
    return result;
}

struct ReferencePayload {
    Status status = Status::kOk;
    std::vector<std::string> lines;
    std::uint64_t words = 0;
};

// Reads the stream word by word: lead word, key check, label up to the word 255 above
// the pass value, 19 stamp words, then text lines ended by the raw word 13 up to the
// raw word 3 or the end of the stream. Once the key fits, every word must fit its place
// (a byte above the pass value, or a raw 13 or 3 in the text), the lead word must fit
// the key check word, and the stream must end with the raw 3: else kDamaged. A key
// check word that does not fit the lead word is kDamaged too, whatever the key.
inline ReferencePayload ReferenceReadPayload(std::uint16_t pass, std::string_view bytes) {
    ReferencePayload result;
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        words.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                                   static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    const auto diff = [pass](std::uint16_t w) { return static_cast<std::uint16_t>(w - pass); };
    std::size_t at = 0;
    if (words.size() < 2) {
        result.status = Status::kNoKeyCheck;
        result.words = words.size();
        return result;
    }
    at = 2;
    const bool lead_fits = static_cast<std::uint16_t>(words[1] - words[0]) == 13;
    if (diff(words[1]) != 16) {
        result.status = lead_fits ? Status::kWrongKey : Status::kDamaged;
        result.words = 2;
        return result;
    }
    bool damaged = !lead_fits;
    std::string line;
    for (;; ++at) {
        if (at == words.size()) {
            result.status = damaged ? Status::kDamaged : Status::kRanOut;
            result.words = at;
            return result;
        }
        if (diff(words[at]) == 255) break;
        if (diff(words[at]) > 255) damaged = true;
        line.push_back(static_cast<char>(diff(words[at]) & 0xFF));
    }
    ++at;
    result.lines.push_back(line);
    line.clear();
    for (std::size_t k = 0; k < armour::kStampLength; ++k, ++at) {
        if (at == words.size()) {
            result.status = damaged ? Status::kDamaged : Status::kRanOut;
            result.words = at;
            return result;
        }
        if (diff(words[at]) > 255) damaged = true;
        line.push_back(static_cast<char>(diff(words[at]) & 0xFF));
    }
    result.lines.push_back(line);
    line.clear();
    bool ended = false;
    std::uint16_t last = 0;  // the last word of the text stage
    for (; at < words.size(); ++at) {
        const bool raw = words[at] == armour::kLineEndWord || words[at] == armour::kEndWord;
        if (!raw && diff(words[at]) > 255) damaged = true;
        last = words[at];
        if (ended) continue;
        if (words[at] == armour::kLineEndWord) {
            result.lines.push_back(line);
            line.clear();
        } else if (words[at] == armour::kEndWord) {
            ended = true;
        } else {
            line.push_back(static_cast<char>(diff(words[at]) & 0xFF));
        }
    }
    if (last != armour::kEndWord) damaged = true;
    result.words = at;
    if (damaged) {
        result.status = Status::kDamaged;
        return result;
    }
    result.lines.push_back(line);
    return result;
}

// Well-formed UTF-8 by the table of well-formed byte sequences: no overlong forms, no
// surrogates, nothing above U+10FFFF.
inline bool ReferenceIsUtf8(std::string_view s) {
    const auto in = [](unsigned char c, int lo, int hi) { return c >= lo && c <= hi; };
    for (std::size_t i = 0; i < s.size();) {
        const auto b = [&](std::size_t k) -> unsigned char {
            return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
        };
        const unsigned char c = b(0);
        std::size_t n = 0;
        if (c <= 0x7F) {
            n = 1;
        } else if (in(c, 0xC2, 0xDF)) {
            n = in(b(1), 0x80, 0xBF) ? 2 : 0;
        } else if (c == 0xE0) {
            n = in(b(1), 0xA0, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        } else if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) {
            n = in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        } else if (c == 0xED) {
            n = in(b(1), 0x80, 0x9F) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        } else if (c == 0xF0) {
            n = in(b(1), 0x90, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        } else if (in(c, 0xF1, 0xF3)) {
            n = in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        } else if (c == 0xF4) {
            n = in(b(1), 0x80, 0x8F) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        }
        if (n == 0 || i + n > s.size()) return false;
        i += n;
    }
    return true;
}

// Runs `check` once under every instruction set the processor has, since each must give
// the same results.
template <typename Check>
void ForEachIsa(Check&& check) {
    const armour::Isa best = armour::ActiveIsa();
    for (const armour::Isa isa :
         {armour::Isa::kPortable, armour::Isa::kSse2, armour::Isa::kAvx2, armour::Isa::kAvx512}) {
        if (armour::SelectIsa(isa)) check(isa);
    }
    armour::SelectIsa(best);
}

// The pieces a line of at most one segment is carried in: at most 255 bytes each, a
// line that is valid UTF-8 (`utf8`) cut before a character that would straddle the
// limit, any other line at the limit.
inline std::vector<std::string> ReferenceCutPieces(std::string_view line, bool utf8) {
    std::vector<std::string> pieces;
    do {
        std::size_t n = line.size() < armour::kMaxLineBytes ? line.size() : armour::kMaxLineBytes;
        if (utf8 && n < line.size()) {
            while ((static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
        }
        pieces.emplace_back(line.substr(0, n));
        line.remove_prefix(n);
    } while (!line.empty());
    return pieces;
}

// The pieces any text line is carried in. A line over kLineSegmentBytes is first cut
// into segments, each cut moved back by up to 3 bytes to a byte that is not a UTF-8
// continuation byte, and each segment is cut into pieces as a line of its own.
inline std::vector<std::string> ReferencePieces(std::string_view line) {
    constexpr std::size_t kSegment = armour::kLineSegmentBytes;
    if (line.size() > kSegment) {
        std::size_t cut = kSegment;
        for (std::size_t back = 0; back <= 3; ++back) {
            if ((static_cast<unsigned char>(line[kSegment - back]) & 0xC0) != 0x80) {
                cut = kSegment - back;
                break;
            }
        }
        std::vector<std::string> pieces = ReferencePieces(line.substr(0, cut));
        for (std::string& piece : ReferencePieces(line.substr(cut))) {
            pieces.push_back(std::move(piece));
        }
        return pieces;
    }
    return ReferenceCutPieces(line, ReferenceIsUtf8(line));
}

// Text split into lines at CR LF, LF and lone CR; a break at the very end adds no line.
inline std::vector<std::string> ReferenceSplitText(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // characters since the last break
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

// The payload stream's bytes for `lines`: words little-endian, characters offset by the
// pass value, the stamp field cut between characters and padded to 19 bytes.
inline std::string ReferencePayloadBytes(std::uint16_t pass, std::string_view label,
                                         std::string_view stamp,
                                         const std::vector<std::string>& lines) {
    std::string out;
    const auto word = [&out](unsigned w) {
        out.push_back(static_cast<char>(w & 0xFF));
        out.push_back(static_cast<char>((w >> 8) & 0xFF));
    };
    const auto chars = [&](std::string_view s) {
        for (char c : s) word(static_cast<unsigned char>(c) + pass);
    };
    word(pass + 3u);
    word(pass + 16u);
    chars(label);
    word(pass + 255u);
    // Whole characters while the stamp is UTF-8 and they fit; bytes from the first byte
    // that is not UTF-8. A character's length is the shortest well-formed piece there.
    const std::size_t most =
        stamp.size() < armour::kStampLength ? stamp.size() : armour::kStampLength;
    std::size_t cut = 0;
    while (cut < most) {
        std::size_t n = 1;
        while (n <= 4 && !ReferenceIsUtf8(stamp.substr(cut, n))) ++n;
        if (n > 4 || cut + n > stamp.size()) {
            cut = most;
        } else if (cut + n > armour::kStampLength) {
            break;
        } else {
            cut += n;
        }
    }
    std::string field(stamp.substr(0, cut));
    field.resize(armour::kStampLength, ' ');
    chars(field);
    for (const std::string& line : lines) {
        for (const std::string& piece : ReferencePieces(line)) {
            chars(piece);
            word(armour::kLineEndWord);
        }
    }
    word(armour::kEndWord);
    return out;
}

// Cuts `text` into chunks of uneven sizes that start from `seed`, for streaming types.
template <typename Take>
void InChunks(std::string_view text, unsigned seed, Take&& take) {
    for (std::size_t at = 0, n = seed % 97 + 1; at < text.size(); at += n, n = n * 5 % 131 + 1) {
        take(text.substr(at, n));
    }
}

}  // namespace vorn::model
