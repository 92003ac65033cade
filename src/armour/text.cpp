#include <algorithm>
#include <cstring>

#include "armour.h"
#include "armour_internal.h"
#include "line_scanner.h"

namespace vorn::armour {
namespace detail {

std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (len > n) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
    }
    return len;
}

bool IsHeaderLine(std::string_view line) {
    if (line.size() != kHeaderLine.size()) return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(line[i]);
        unsigned char b = static_cast<unsigned char>(kHeaderLine[i]);
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

bool IsTrailerLine(std::string_view line) {
    return line == kTrailerLine;
}

std::size_t CutLength(std::string_view text, std::size_t limit, bool utf8) {
    if (text.size() <= limit) return text.size();
    if (!utf8) return limit;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

std::size_t SegmentLength(std::string_view line) {
    // A character is at most 4 bytes: when the 3 bytes before the limit are all
    // continuation bytes too, the text is not UTF-8 there and any cut will do.
    for (std::size_t cut = kLineSegmentBytes; cut + 3 >= kLineSegmentBytes; --cut) {
        if ((static_cast<unsigned char>(line[cut]) & 0xC0) != 0x80) return cut;
    }
    return kLineSegmentBytes;
}

}  // namespace detail

using detail::CutLength;

// ---------------------------------------------------------------------------

bool IsValidUtf8(std::string_view bytes) noexcept {
    return detail::ActiveKernels().valid_utf8(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              bytes.size());
}

std::size_t FirstPieceLength(std::string_view line, bool utf8) noexcept {
    const std::size_t cut = CutLength(line, kMaxLineBytes, utf8);
    // A valid line always has a boundary within the first four bytes.
    return cut == 0 ? std::min(line.size(), kMaxLineBytes) : cut;
}

std::string StampField(std::string_view stamp_text) {
    // Whole characters as long as the text is UTF-8 and they fit; from a byte that is
    // not UTF-8 on, the text is bytes and is cut where the field ends.
    const auto* bytes = reinterpret_cast<const unsigned char*>(stamp_text.data());
    const std::size_t most = std::min(stamp_text.size(), kStampLength);
    std::size_t cut = 0;
    while (cut < most) {
        const std::size_t length = detail::Utf8SequenceLength(bytes + cut, stamp_text.size() - cut);
        if (length == 0) {
            cut = most;
        } else if (cut + length > kStampLength) {
            break;
        } else {
            cut += length;
        }
    }
    std::string field(stamp_text.substr(0, cut));
    field.resize(kStampLength, ' ');
    return field;
}

std::size_t CarriedLineCount(std::string_view line) noexcept {
    std::size_t count = 0;
    detail::ForEachCarriedPiece(line, [&count](std::string_view /*piece*/) { ++count; });
    return count;
}

// Every line to the sink, one at a time, any line held whole.
template <>
class detail::LineTaker<LineSink> : public detail::TakerDefaults<LineSink> {
public:
    using TakerDefaults::TakerDefaults;
    void Line(std::string_view line) { target_.Line(line); }
};

template class detail::LineScanner<LineSink>;

}  // namespace vorn::armour
