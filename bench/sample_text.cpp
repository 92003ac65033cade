/*
 * Builds reproducible benchmark text. A seeded generator picks words from a fixed list and packs
 * them into lines no wider than the layout's width, each ended by a line feed, until too little
 * room is left for another line. The paragraph layout also mixes in multibyte words.
 */
#include "sample_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace vorn::bench {
namespace {

constexpr std::array<std::string_view, 32> kWords = {
    "the",    "armour",  "block",   "of",      "a",         "message", "key",     "and",
    "text",   "to",      "mail",    "line",    "printable", "pair",    "stream",  "word",
    "header", "trailer", "decoded", "editor",  "window",    "is",      "with",    "from",
    "seven",  "twelve",  "answer",  "meeting", "tomorrow",  "please",  "regards", "thanks",
};

// Words with bytes above 127, so long lines are cut between UTF-8 characters.
constexpr std::array<std::string_view, 4> kUtf8Words = {
    "caf\xC3\xA9", "na\xC3\xAFve", "Gr\xC3\xB6\xC3\x9F\x65", "\xE6\x9D\xB1\xE4\xBA\xAC"};

// Seeded with a fixed value in SampleText, so every run gives the same text for the same layout
// and size.
struct Rng {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

}  // namespace

const char* LayoutName(Layout layout) {
    switch (layout) {
        case Layout::kShortLines:
            return "short";
        case Layout::kLongLines:
            return "long";
        case Layout::kParagraphs:
            return "paragraph";
    }
    return "?";
}

std::string SampleText(Layout layout, std::size_t bytes) {
    std::size_t line_length = 70;
    if (layout == Layout::kLongLines) line_length = 250;
    if (layout == Layout::kParagraphs) line_length = 16 * 1024;

    std::string text;
    text.reserve(bytes);
    std::string line;
    Rng rng{42};
    // The last line is shortened to fit, so even 1 KB holds a paragraph.
    while (text.size() + 1 + 16 <= bytes) {
        // One byte is kept for the line feed, so the text never passes `bytes`. With 1024 asked
        // and 1000 written, the limit is min(70, 23) = 23.
        const std::size_t limit = std::min(line_length, bytes - text.size() - 1);
        line.clear();
        while (true) {
            std::string_view word = kWords[rng.Next() % kWords.size()];
            // This extra draw happens only for paragraphs, so their word sequence differs from the
            // other layouts' even for the same size.
            if (layout == Layout::kParagraphs && rng.Next() % 8 == 0) {
                word = kUtf8Words[rng.Next() % kUtf8Words.size()];
            }
            const std::size_t gap = line.empty() ? 0 : 1;
            if (line.size() + gap + word.size() > limit) break;
            if (gap) line.push_back(' ');
            line.append(word);
        }
        text.append(line).push_back('\n');
    }
    return text;
}

}  // namespace vorn::bench
