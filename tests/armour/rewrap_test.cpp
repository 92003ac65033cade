// Code lines joined and then wrapped again, as editors and mail programs do, must decode
// to exactly the text they carry, line by line and as text in chunks.
//
// Where it came from: a reader rule that began a new code line at every line of whole
// code lines (a multiple of 60 characters, trailing blanks aside) misread 2374 of 20800
// blocks joined in groups of 2 to 4 lines and wrapped at widths 20 to 200. Greedy
// wrapping at blanks cuts pieces anywhere: a piece of 60 characters that starts inside a
// code line, or one of 61 that ends in a blank value character (bytes 32 and 132 are
// carried as a blank), was padded, cut short or lost its blank. Texts full of blanks,
// under the empty key (a blank text character gives a blank value character) and under
// a key whose pass value puts byte 32 in every word's high byte, give such pieces at
// nearly every width.
#include "armour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vorn::armour {
namespace {

using testing::Expected;
using testing::ForEachIsa;
using testing::kStamp;
using testing::SplitLines;
using Lines = std::vector<std::string>;

// Lines of blanks, letters and byte 132, none over 255 bytes, seeded.
Lines BlankText(std::uint32_t seed) {
    std::mt19937 random(seed);
    Lines text(30);
    for (std::string& line : text) {
        const std::size_t length = random() % 100;
        for (std::size_t i = 0; i < length; ++i) {
            const auto pick = random() % 8;
            line.push_back(pick < 4    ? ' '
                           : pick == 4 ? '\x84'
                                       : static_cast<char>('a' + random() % 26));
        }
    }
    return text;
}

Lines Texts(std::size_t which) {
    if (which > 0) return BlankText(static_cast<std::uint32_t>(which));
    return {"Dear Ann,",
            "",
            "the  key  is   under    the     mat.",
            "        ",
            " ",
            "a b c d e f g h i j k l m n o p q r s t u v w x y z",
            std::string(200, ' '),
            "Gr\xC3\xBC\xC3\x9F"
            "e,  Bob  "};
}

// Pass value 0: a blank text character is a blank value character. Pass value 8192
// (32 x 255 + 32): every word's high byte is 32, a blank value character too.
const std::string kKeys[] = {"", std::string(32, '\xFF') + " "};

// Greedy word wrap at `width`: a piece ends after the last blank that fits, else at the
// width. With `hang`, as editors that let blanks run past the edge do, a blank just
// past the width counts as fitting and the blanks after it stay on the piece too.
Lines Wrap(std::string_view line, std::size_t width, bool hang) {
    Lines pieces;
    while (line.size() > width) {
        std::size_t cut = width;
        const std::size_t blank = line.substr(0, hang ? width + 1 : width).rfind(' ');
        if (blank != std::string_view::npos) {
            cut = blank + 1;
            while (hang && cut < line.size() && line[cut] == ' ') ++cut;
        }
        pieces.emplace_back(line.substr(0, cut));
        line.remove_prefix(cut);
    }
    if (!line.empty() || pieces.empty()) pieces.emplace_back(line);
    return pieces;
}

// The block's code lines joined in groups whose sizes come from `groups` in turn (a
// 0 there starts a seeded mix of 1 to 4), each group wrapped at `width`.
Lines Rewrapped(const Lines& block, unsigned groups, std::size_t width, bool hang) {
    std::mt19937 random(static_cast<std::uint32_t>(width));
    Lines out = {block.front()};
    std::size_t i = 1;
    while (i + 1 < block.size()) {
        const std::size_t size = groups != 0 ? groups : 1 + random() % 4;
        std::string joined;
        for (std::size_t k = 0; k < size && i + 1 < block.size(); ++k) joined += block[i++];
        const Lines pieces = Wrap(joined, width, hang);
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    out.push_back(block.back());
    return out;
}

// As vorn-armour decrypt reads it: text in chunks of `chunk` bytes through
// BlockTextReader.
Decrypted DecryptText(std::string_view text, std::string_view key, std::size_t chunk) {
    Decrypted result;
    LinesSink sink(result.lines);
    PayloadReader payload(PassValue(key), sink);
    BlockReader block(payload);
    BlockTextReader reader(block);
    for (std::size_t at = 0; at < text.size(); at += chunk) reader.Write(text.substr(at, chunk));
    reader.Finish();
    result.status = block.Finish();
    if (result.status == Status::kOk) result.status = payload.Finish();
    return result;
}

TEST(Rewrap, JoinedAndWrappedCodeLinesDecodeExactly) {
    // The kinds of piece the old rule misread, counted to show the texts make them.
    std::size_t blank_ended_61 = 0, whole_lines_inside = 0;
    for (std::size_t which = 0; which < 3; ++which) {
        const Lines text = Texts(which);
        const Lines expected = Expected(text);
        for (const std::string& key : kKeys) {
            RandomMarkers markers(which + 1);
            const Lines block = SplitLines(Encrypt(text, key, kStamp, markers, "\n"));
            for (unsigned groups = 0; groups <= 4; ++groups) {
                for (std::size_t width = 1; width <= 200; ++width) {
                    for (const bool hang : {false, true}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "text " << which << ", key of " << key.size() << ", groups "
                                     << groups << ", width " << width
                                     << (hang ? ", blanks hang" : ""));
                        const Lines lines = Rewrapped(block, groups, width, hang);
                        std::size_t column = 0;  // characters into the current code line
                        std::string joined;
                        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
                            const std::string& piece = lines[i];
                            if (piece.size() == 61 && piece.back() == ' ') ++blank_ended_61;
                            if (!piece.empty() && piece.size() % 60 == 0 && column != 0) {
                                ++whole_lines_inside;
                            }
                            column = (column + piece.size()) % 60;
                        }
                        const std::string eol = width % 2 == 0 ? "\n" : "\r\n";
                        for (const std::string& line : lines) joined.append(line).append(eol);
                        ForEachIsa([&] {
                            const Decrypted by_lines = Decrypt(lines, key);
                            ASSERT_EQ(by_lines.status, Status::kOk);
                            ASSERT_EQ(by_lines.lines, expected);
                            const Decrypted by_text = DecryptText(joined, key, width * 7 % 113 + 1);
                            ASSERT_EQ(by_text.status, Status::kOk);
                            ASSERT_EQ(by_text.lines, expected);
                        });
                        if (::testing::Test::HasFatalFailure()) return;
                    }
                }
            }
        }
    }
    EXPECT_GT(blank_ended_61, 0u);
    EXPECT_GT(whole_lines_inside, 0u);
}

}  // namespace
}  // namespace vorn::armour
