// What mail programs and editors do to a block, and what the reader makes of it.
//
// The block carries 20 text lines of 14 bytes each under the key "swordfish". The head
// of the stream (lead, key check, label, label end, stamp) is 66 bytes and every text
// line is 15 words, 30 bytes, so text line j fills stream bytes 66 + 30j to 95 + 30j.
// Code line k (0-based, block line k + 1) carries stream bytes 30k to 30k + 29: its
// first 12 characters hold the tail of text line k - 3 (two characters and the line
// end word), the other 48 the first 12 characters of text line k - 2. The stream is
// 668 bytes: 22 full code lines and a last one of 16 characters (block line 23). The decoded lines
// are numbered as Decrypt gives them: 0 the label, 1 the stamp, 2 + j text line j, 22 the final
// empty line. So damage from character 12 of code line k on starts in decoded line k.
//
// Every character between header and trailer counts, wherever the lines break, so that
// code lines split and joined anywhere read the same. A change that keeps the number of
// characters (one changed, a whole code line lost or doubled) damages only the lines it
// hits; a character lost or added, a blank included, shifts the pairing of everything
// after it, so the text is damaged from that line to its end: the key check still
// passes and the lines before the damage come back exactly.
#include "armour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorn::armour {
namespace {

using testing::ForEachIsa;
using testing::SplitLines;
using Lines = std::vector<std::string>;

constexpr const char* kKey = "swordfish";
constexpr const char* kStamp = "24/05/2024 - 10:00:00";

Lines Text() {
    Lines text;
    for (int j = 1; j <= 20; ++j) {
        const std::string number = (j < 10 ? "0" : "") + std::to_string(j);
        text.push_back("Line " + number + " \xC3\xA9t\xC3\xA9.");  // 14 bytes
    }
    return text;
}

Lines ExpectedLines() {
    Lines lines = {std::string(kPayloadLabel), StampField(kStamp)};
    const Lines text = Text();
    lines.insert(lines.end(), text.begin(), text.end());
    lines.emplace_back();
    return lines;
}

// The block as text, every line ended by CR LF, as the window saves it.
std::string BlockText() {
    RandomMarkers markers(2024);
    return Encrypt(Text(), kKey, kStamp, markers, "\r\n");
}

Lines BlockLines() {
    return SplitLines(BlockText());
}

enum class Outcome { kExact, kConfined, kDamagedFrom, kWrongKey, kIncomplete, kNoBlock };

struct DamageRow {
    const char* source;
    std::function<std::string()> damaged;  // the damaged text
    Outcome outcome;
    // For kConfined: the decoded lines that may differ (first to last, inclusive). For
    // kDamagedFrom: the first decoded line that may differ; any after it may too.
    int first = 0;
    int last = 0;
};

std::string Join(const Lines& lines, std::string_view eol = "\n") {
    std::string out;
    for (const std::string& line : lines) out.append(line).append(eol);
    return out;
}

// Cuts every line longer than `width` into pieces of `width`, as a mail program's hard
// wrap does; `code_only` leaves the header and trailer alone, as an editor's soft wrap
// at a width the header fits in does.
std::string Wrapped(std::size_t width, bool code_only) {
    Lines out;
    for (const std::string& line : BlockLines()) {
        const bool code = line != kHeaderLine && line != kTrailerLine;
        if (code_only && !code) {
            out.push_back(line);
            continue;
        }
        std::size_t at = 0;
        do {
            out.push_back(line.substr(at, width));
            at += width;
        } while (at < line.size());
    }
    return Join(out);
}

// Applies `change` to block line `index` (0 is the header).
std::string ChangeLine(std::size_t index, const std::function<void(std::string&)>& change) {
    Lines lines = BlockLines();
    change(lines.at(index));
    return Join(lines);
}

// Joins block lines first..last into one.
std::string Joined(std::size_t first, std::size_t last) {
    Lines lines = BlockLines();
    for (std::size_t i = first + 1; i <= last; ++i) lines[first] += lines[i];
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                lines.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    return Join(lines);
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t hit = text.find(from, at);
        out.append(text, at, hit == std::string::npos ? std::string::npos : hit - at);
        if (hit == std::string::npos) return out;
        out.append(to);
        at = hit + from.size();
    }
}

std::vector<DamageRow> Rows() {
    std::vector<DamageRow> rows = {
        {"the block as it was written", [] { return BlockText(); }, Outcome::kExact},
        {"CR LF turned into LF", [] { return Replaced(BlockText(), "\r\n", "\n"); },
         Outcome::kExact},
        {"CR LF turned into CR", [] { return Replaced(BlockText(), "\r\n", "\r"); },
         Outcome::kExact},
        {"CR LF turned into CR CR LF by a mail gateway",
         [] { return Replaced(BlockText(), "\r\n", "\r\r\n"); }, Outcome::kExact},
        {"blank lines between code lines", [] { return Join(BlockLines(), "\n\n"); },
         Outcome::kExact},
        {"pasted inside other text",
         [] { return "Hello Ann,\n\nhere it is:\n" + BlockText() + "\nBob\n--end.\n"; },
         Outcome::kExact},
        {"two code lines joined", [] { return Joined(3, 4); }, Outcome::kExact},
        {"five code lines joined", [] { return Joined(2, 6); }, Outcome::kExact},
        {"all code lines joined into one of 1336 characters", [] { return Joined(1, 23); },
         Outcome::kExact},
        {"the last full and the last short code line joined", [] { return Joined(22, 23); },
         Outcome::kExact},
        // A blank that a mail program adds is a character like any other: from the
        // first one on, the pairs are one character off. It comes after code line 0, so
        // the label and the key check come through and the stamp is the first line hit.
        {"a blank added after every code line",
         [] {
             Lines lines = BlockLines();
             for (std::size_t i = 1; i + 1 < lines.size(); ++i) lines[i] += ' ';
             return Join(lines);
         },
         Outcome::kDamagedFrom, 1},
        {"blanks added after every line, header and trailer too",
         [] { return Replaced(BlockText(), "\r\n", "  \r\n"); }, Outcome::kNoBlock},
        {"quoted in a reply with \"> \"",
         [] { return "> " + Replaced(BlockText(), "\r\n", "\r\n> "); }, Outcome::kNoBlock},
        {"the trailer cut off",
         [] {
             Lines lines = BlockLines();
             lines.pop_back();
             return Join(lines);
         },
         Outcome::kIncomplete},
        {"the block cut after its 10th code line",
         [] {
             const Lines lines = BlockLines();
             return Join(Lines(lines.begin(), lines.begin() + 11));
         },
         Outcome::kIncomplete},
        {"the trailer in capitals", [] { return Replaced(BlockText(), "--end.", "--END."); },
         Outcome::kIncomplete},
        // The capital trailer is read as a code line; its pairs land after the end word,
        // which nothing reads.
        {"the trailer in capitals, an exact one in text further down",
         [] { return Replaced(BlockText(), "--end.", "--END.") + "\nBob\n--end.\n"; },
         Outcome::kExact},
        {"the key check word changed (third pair of code line 0)",
         [] { return ChangeLine(1, [](std::string& l) { l[4] = l[4] == 'a' ? 'b' : 'a'; }); },
         Outcome::kWrongKey},
        // Single characters well inside code line 5 (block line 6): a changed one
        // damages decoded line 5 alone, a deleted or inserted one the text from there on.
        {"a value character changed in code line 5",
         [] { return ChangeLine(6, [](std::string& l) { l[28] = l[28] == 'x' ? 'y' : 'x'; }); },
         Outcome::kConfined, 5, 5},
        {"a character deleted in code line 5",
         [] { return ChangeLine(6, [](std::string& l) { l.erase(31, 1); }); },
         Outcome::kDamagedFrom, 5},
        {"a character inserted in code line 5",
         [] { return ChangeLine(6, [](std::string& l) { l.insert(31, "x"); }); },
         Outcome::kDamagedFrom, 5},
        {"a blank inserted in code line 5",
         [] { return ChangeLine(6, [](std::string& l) { l.insert(20, " "); }); },
         Outcome::kDamagedFrom, 5},
        // The lone value character left pairs with the next line's value character.
        {"the last character of code line 5 deleted",
         [] { return ChangeLine(6, [](std::string& l) { l.pop_back(); }); }, Outcome::kDamagedFrom,
         5},
        {"the first character of code line 5 deleted",
         [] { return ChangeLine(6, [](std::string& l) { l.erase(0, 1); }); }, Outcome::kDamagedFrom,
         4},
        {"a character deleted in the last full code line",
         [] { return ChangeLine(22, [](std::string& l) { l.erase(40, 1); }); },
         Outcome::kDamagedFrom, 21},
        {"a character deleted in the short last code line",
         [] { return ChangeLine(23, [](std::string& l) { l.erase(3, 1); }); },
         Outcome::kDamagedFrom, 21},
        {"code line 5 deleted",
         [] {
             Lines lines = BlockLines();
             lines.erase(lines.begin() + 6);
             return Join(lines);
         },
         Outcome::kConfined, 4, 5},
        {"code line 5 doubled",
         [] {
             Lines lines = BlockLines();
             lines.insert(lines.begin() + 6, lines[6]);
             return Join(lines);
         },
         Outcome::kConfined, 4, 5},
    };
    // Every width from 1 to 80. A hard wrap narrower than the 12-character header
    // breaks it, and the block is no longer found; an editor's wrap that leaves the
    // header and trailer whole gives the text back at every width.
    for (std::size_t width = 1; width <= 80; ++width) {
        rows.push_back({"hard wrap of every line", [width] { return Wrapped(width, false); },
                        width < kHeaderLine.size() ? Outcome::kNoBlock : Outcome::kExact});
        rows.push_back(
            {"wrap of the code lines", [width] { return Wrapped(width, true); }, Outcome::kExact});
    }
    return rows;
}

// Checks the decoded lines against the row's outcome. For confined damage the lines
// before `first` and after `last` must be exactly the original ones.
void Check(const DamageRow& row, const Decrypted& back) {
    const Lines expected = ExpectedLines();
    switch (row.outcome) {
        case Outcome::kExact:
            EXPECT_EQ(back.status, Status::kOk);
            EXPECT_EQ(back.lines, expected);
            return;
        case Outcome::kWrongKey:
            EXPECT_EQ(back.status, Status::kWrongKey);
            return;
        case Outcome::kIncomplete:
            EXPECT_EQ(back.status, Status::kIncomplete);
            return;
        case Outcome::kNoBlock:
            EXPECT_EQ(back.status, Status::kNoBlock);
            return;
        case Outcome::kConfined:
        case Outcome::kDamagedFrom:
            break;
    }
    ASSERT_EQ(back.status, Status::kOk);
    EXPECT_NE(back.lines, expected) << "the damage did not show";
    const auto before = static_cast<std::size_t>(row.first);
    if (row.outcome == Outcome::kDamagedFrom) {
        ASSERT_GT(back.lines.size(), before);
        for (std::size_t i = 0; i < before; ++i) EXPECT_EQ(back.lines[i], expected[i]) << i;
        EXPECT_NE(back.lines[before], expected[before]) << "the damage starts later";
        return;
    }
    const std::size_t after = expected.size() - 1 - static_cast<std::size_t>(row.last);
    ASSERT_GE(back.lines.size(), before + after);
    for (std::size_t i = 0; i < before; ++i) EXPECT_EQ(back.lines[i], expected[i]) << i;
    for (std::size_t i = 1; i <= after; ++i) {
        EXPECT_EQ(back.lines[back.lines.size() - i], expected[expected.size() - i])
            << expected.size() - i;
    }
}

TEST(Damage, EveryRowHasItsStatedOutcome) {
    ForEachIsa([&] {
        for (const DamageRow& row : Rows()) {
            const std::string text = row.damaged();
            SCOPED_TRACE(::testing::Message() << row.source << " (" << text.size() << " bytes)");
            // Through the splitter in small chunks, as a pipe delivers it.
            Lines lines;
            LinesSink sink(lines);
            LineSplitter splitter(sink);
            for (std::size_t at = 0; at < text.size(); at += 61)
                splitter.Write(text.substr(at, 61));
            splitter.Finish();
            Check(row, Decrypt(lines, kKey));
        }
    });
}

// The decoded text never outgrows what the damaged block can carry: a quarter of its
// characters, whatever was done to it.
TEST(Damage, DecodedTextStaysWithinTheBlocksSize) {
    for (const DamageRow& row : Rows()) {
        const std::string text = row.damaged();
        SCOPED_TRACE(row.source);
        const Decrypted back = Decrypt(SplitLines(text), kKey);
        std::size_t decoded = 0;
        for (const std::string& line : back.lines) decoded += line.size();
        EXPECT_LE(decoded, text.size() / 4);
    }
}

}  // namespace
}  // namespace vorn::armour
