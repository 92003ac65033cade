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
// code lines split and joined anywhere read the same. Once the key check has passed,
// every word must fit its place in the stream; a block that does not is read again as
// a damaged one: blanks and quote marks that mail adds are undone, and one character
// added or lost is found where the words leave their shape. What cannot be recovered
// is never shown as the message: it is marked U+FFFD (kPartial) or refused (kDamaged).
// A change that keeps every word in shape (a whole code line lost or doubled) cannot
// be seen without a checksum, which the format does not have.
//
// Each row runs under several keys (the empty one, and one whose bytes add up past
// 65535) and with CR LF and LF line ends.
#include "armour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vorn::armour {
namespace {

using testing::ForEachIsa;
using testing::SplitLines;
using Lines = std::vector<std::string>;

constexpr const char* kStamp = "24/05/2024 - 10:00:00";

// The key and line end the rows are made with; set by the test for each run of the table.
struct Variant {
    std::string key;
    std::string eol;
};
Variant variant{"swordfish", "\r\n"};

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

// The block as text, every line ended as the variant says.
std::string BlockText() {
    RandomMarkers markers(2024);
    return Encrypt(Text(), variant.key, kStamp, markers, variant.eol);
}

Lines BlockLines() {
    return SplitLines(BlockText());
}

enum class Outcome {
    kExact,     // the text, exactly
    kMarked,    // exactly, or with at most two characters marked U+FFFD (kPartial)
    kCutOff,    // the text up to the cut, marked there (kPartial)
    kRefused,   // kDamaged: nothing shown
    kConfined,  // the words stay in shape: lines first..last differ, the rest is exact
    kChanged,   // kConfined, or kDamaged when the change left a word out of shape
    kWrongKey,
    kIncomplete,
    kNoBlock,
};

struct DamageRow {
    const char* source;
    std::function<std::string()> damaged;  // the damaged text
    Outcome outcome;
    // For kConfined: the decoded lines that may differ (first to last, inclusive). For
    // kCutOff: the first decoded line that is not whole.
    int first = 0;
    int last = 0;
};

std::string Join(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) out.append(line).append(variant.eol);
    return out;
}

// Puts `prefix` before every line of the block; an empty line gets it without its
// trailing blank, as mail programs quote.
std::string Quoted(const std::string& prefix) {
    std::string bare = prefix;
    while (!bare.empty() && bare.back() == ' ') bare.pop_back();
    Lines lines = BlockLines();
    for (std::string& line : lines) line = (line.empty() ? bare : prefix) + line;
    return Join(lines);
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
        {"line ends turned into CR", [] { return Replaced(BlockText(), variant.eol, "\r"); },
         Outcome::kExact},
        {"line ends turned into CR CR LF by a mail gateway",
         [] { return Replaced(BlockText(), variant.eol, "\r\r\n"); }, Outcome::kExact},
        {"blank lines between code lines",
         [] { return Replaced(BlockText(), variant.eol, variant.eol + variant.eol); },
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
        {"a blank added after every code line",
         [] {
             Lines lines = BlockLines();
             for (std::size_t i = 1; i + 1 < lines.size(); ++i) lines[i] += ' ';
             return Join(lines);
         },
         Outcome::kExact},
        {"a tab added after some code lines",
         [] {
             Lines lines = BlockLines();
             for (std::size_t i = 2; i + 1 < lines.size(); i += 3) lines[i] += '\t';
             return Join(lines);
         },
         Outcome::kExact},
        {"blanks added after every line, header and trailer too",
         [] { return Replaced(BlockText(), variant.eol, "  " + variant.eol); }, Outcome::kExact},
        {"lines of blanks and tabs between code lines and after the header",
         [] {
             Lines lines = BlockLines();
             lines.insert(lines.begin() + 7, " \t ");
             lines.insert(lines.begin() + 1, "  ");
             return Join(lines);
         },
         Outcome::kExact},
        {"quoted in a reply with \"> \"", [] { return Quoted("> "); }, Outcome::kExact},
        {"quoted twice with \">> \"", [] { return Quoted(">> "); }, Outcome::kExact},
        {"quoted twice with \"> > \"", [] { return Quoted("> > "); }, Outcome::kExact},
        {"quoted with \">\" alone", [] { return Quoted(">"); }, Outcome::kExact},
        {"indented by four blanks", [] { return Quoted("    "); }, Outcome::kExact},
        {"quoted, and a blank after every line",
         [] { return Replaced(Quoted("> "), variant.eol, " " + variant.eol); }, Outcome::kExact},
        {"HTML-escaped",
         [] {
             return Replaced(Replaced(Replaced(BlockText(), "&", "&amp;"), "<", "&lt;"), ">",
                             "&gt;");
         },
         Outcome::kExact},
        {"blanks turned into UTF-8 no-break spaces",
         [] { return Replaced(BlockText(), " ", "\xC2\xA0"); }, Outcome::kExact},
        {"blanks turned into Latin-1 no-break spaces",
         [] { return Replaced(BlockText(), " ", "\xA0"); }, Outcome::kExact},
        {"space-stuffed: a blank before every code line",
         [] {
             Lines lines = BlockLines();
             for (std::size_t i = 1; i + 1 < lines.size(); ++i) lines[i].insert(0, " ");
             return Join(lines);
         },
         Outcome::kExact},
        {"a cut-off draft quoted above the complete block",
         [] {
             const Lines lines = BlockLines();
             return Join(Lines(lines.begin(), lines.begin() + 9)) + "\n" + BlockText();
         },
         Outcome::kExact},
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
        // Code lines lost between the block's last lines and its trailer: the text up to
        // the cut comes back, marked where it ends.
        {"the code lines after the 10th lost, the trailer kept",
         [] {
             Lines lines = BlockLines();
             lines.erase(lines.begin() + 11, lines.end() - 1);
             return Join(lines);
         },
         Outcome::kCutOff, 9},
        {"the trailer in capitals", [] { return Replaced(BlockText(), "--end.", "--END."); },
         Outcome::kExact},
        {"the trailer in capitals, an exact one in text further down",
         [] { return Replaced(BlockText(), "--end.", "--END.") + "\nBob\n--end.\n"; },
         Outcome::kExact},
        // The key check word no longer fits the lead word: the start of the block is
        // damaged, which is no wrong key.
        {"the key check word changed (third pair of code line 0)",
         [] { return ChangeLine(1, [](std::string& l) { l[4] = l[4] == 'a' ? 'b' : 'a'; }); },
         Outcome::kRefused},
        // A changed character keeps the length: only where it leaves its word out of shape
        // is it seen.
        {"a value character changed in code line 5",
         [] { return ChangeLine(6, [](std::string& l) { l[28] = l[28] == 'x' ? 'y' : 'x'; }); },
         Outcome::kChanged, 5, 5},
        // One character added or lost: found where the words leave their shape.
        {"a character deleted in code line 5",
         [] { return ChangeLine(6, [](std::string& l) { l.erase(31, 1); }); }, Outcome::kMarked},
        {"a character inserted in code line 5",
         [] { return ChangeLine(6, [](std::string& l) { l.insert(31, "x"); }); }, Outcome::kMarked},
        {"a blank inserted in code line 5",
         [] { return ChangeLine(6, [](std::string& l) { l.insert(20, " "); }); }, Outcome::kMarked},
        {"the last character of code line 5 deleted",
         [] { return ChangeLine(6, [](std::string& l) { l.pop_back(); }); }, Outcome::kMarked},
        {"the first character of code line 5 deleted",
         [] { return ChangeLine(6, [](std::string& l) { l.erase(0, 1); }); }, Outcome::kMarked},
        {"a character deleted in the last full code line",
         [] { return ChangeLine(22, [](std::string& l) { l.erase(40, 1); }); }, Outcome::kMarked},
        {"a character deleted in the short last code line",
         [] { return ChangeLine(23, [](std::string& l) { l.erase(3, 1); }); }, Outcome::kMarked},
        {"a character inserted in code line 0, in the stamp",
         [] { return ChangeLine(1, [](std::string& l) { l.insert(40, "#"); }); }, Outcome::kMarked},
        {"a character inserted after every 5th code line, blanks after the others",
         [] {
             Lines lines = BlockLines();
             for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
                 if (i % 5 == 0)
                     lines[i].insert(17, "k");
                 else
                     lines[i] += ' ';
             }
             return Join(lines);
         },
         Outcome::kMarked, 4},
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

constexpr std::string_view kMark = "\xEF\xBF\xBD";

// True when `g` is `e` with marks, each standing for one byte or, where a line end or
// end word was lost, for none.
bool LineWithMarks(std::string_view g, std::string_view e) {
    if (g.substr(0, kMark.size()) == kMark) {
        const std::string_view rest = g.substr(kMark.size());
        return (!e.empty() && LineWithMarks(rest, e.substr(1))) || LineWithMarks(rest, e);
    }
    if (g.empty() || e.empty()) return g.empty() && e.empty();
    return g[0] == e[0] && LineWithMarks(g.substr(1), e.substr(1));
}

// True when `got` is `expected` with some bytes (a line break among them) marked
// U+FFFD; counts the marks.
bool MatchesWithMarks(const Lines& got, const Lines& expected, std::size_t& marks) {
    const auto joined = [](const Lines& lines) {
        std::string out;
        for (const std::string& line : lines) out.append(line).append("\n");
        return out;
    };
    const std::string g = joined(got);
    for (std::size_t at = g.find(kMark); at != std::string::npos; at = g.find(kMark, at + 1))
        ++marks;
    return LineWithMarks(g, joined(expected));
}

// Checks the decoded lines against the row's outcome.
void Check(const DamageRow& row, const Decrypted& back) {
    const Lines expected = ExpectedLines();
    switch (row.outcome) {
        case Outcome::kExact:
            EXPECT_EQ(back.status, Status::kOk);
            EXPECT_EQ(back.lines, expected);
            return;
        case Outcome::kMarked: {
            // Never the wrong text as the message: exact, or marked where it is lost.
            if (back.status == Status::kOk) {
                EXPECT_EQ(back.lines, expected);
                return;
            }
            ASSERT_EQ(back.status, Status::kPartial);
            std::size_t marks = 0;
            EXPECT_TRUE(MatchesWithMarks(back.lines, expected, marks));
            EXPECT_EQ(marks, back.repairs.lost);
            EXPECT_GE(marks, 1u);
            EXPECT_LE(marks, 2u * static_cast<std::size_t>(std::max(row.first, 1)));
            EXPECT_FALSE(back.repairs.lost_lines.empty());
            return;
        }
        case Outcome::kCutOff: {
            ASSERT_EQ(back.status, Status::kPartial);
            const auto cut = static_cast<std::size_t>(row.first);
            ASSERT_EQ(back.lines.size(), cut + 1);
            for (std::size_t i = 0; i < cut; ++i) EXPECT_EQ(back.lines[i], expected[i]) << i;
            const std::string& last = back.lines[cut];
            ASSERT_GE(last.size(), kMark.size());
            EXPECT_EQ(last.substr(last.size() - kMark.size()), kMark);
            EXPECT_EQ(expected[cut].rfind(last.substr(0, last.size() - kMark.size()), 0), 0u);
            EXPECT_EQ(back.repairs.lost_lines, std::vector<std::size_t>{cut});
            return;
        }
        case Outcome::kRefused:
            EXPECT_EQ(back.status, Status::kDamaged);
            EXPECT_TRUE(back.lines.empty());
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
        case Outcome::kChanged:
            if (back.status == Status::kDamaged) return;
            break;
        case Outcome::kConfined:
            break;
    }
    ASSERT_EQ(back.status, Status::kOk);
    EXPECT_NE(back.lines, expected) << "the damage did not show";
    const auto before = static_cast<std::size_t>(row.first);
    const std::size_t after = expected.size() - 1 - static_cast<std::size_t>(row.last);
    ASSERT_GE(back.lines.size(), before + after);
    for (std::size_t i = 0; i < before; ++i) EXPECT_EQ(back.lines[i], expected[i]) << i;
    for (std::size_t i = 1; i <= after; ++i) {
        EXPECT_EQ(back.lines[back.lines.size() - i], expected[expected.size() - i])
            << expected.size() - i;
    }
}

const Variant kVariants[] = {
    {"swordfish", "\r\n"},
    {"swordfish", "\n"},
    {"", "\r\n"},                      // pass value 0: every byte is its own word
    {std::string(300, '\xFF'), "\n"},  // bytes adding up past 65535
    {"Schl\xC3\xBCssel 2024", "\r\n"},
};

TEST(Damage, EveryRowHasItsStatedOutcome) {
    for (const Variant& v : kVariants) {
        variant = v;
        SCOPED_TRACE(::testing::Message() << "key of " << v.key.size() << " bytes, "
                                          << (v.eol == "\n" ? "LF" : "CR LF"));
        ForEachIsa([&] {
            for (const DamageRow& row : Rows()) {
                const std::string text = row.damaged();
                SCOPED_TRACE(::testing::Message()
                             << row.source << " (" << text.size() << " bytes)");
                // Through the splitter in small chunks, as a pipe delivers it.
                Lines lines;
                LinesSink sink(lines);
                LineSplitter splitter(sink);
                for (std::size_t at = 0; at < text.size(); at += 61)
                    splitter.Write(text.substr(at, 61));
                splitter.Finish();
                Check(row, Decrypt(lines, variant.key));
                // Finding the block without reading it agrees with the reading.
                const Status found = FindBlock(lines);
                if (row.outcome == Outcome::kNoBlock || row.outcome == Outcome::kIncomplete) {
                    EXPECT_NE(found, Status::kOk);
                } else {
                    EXPECT_EQ(found, Status::kOk);
                }
            }
        });
    }
    variant = kVariants[0];
}

// The decoded text never outgrows what the damaged block can carry: a quarter of its
// characters, whatever was done to it (a mark of three bytes stands for one).
TEST(Damage, DecodedTextStaysWithinTheBlocksSize) {
    for (const DamageRow& row : Rows()) {
        const std::string text = row.damaged();
        SCOPED_TRACE(row.source);
        const Decrypted back = Decrypt(SplitLines(text), variant.key);
        std::size_t decoded = 0;
        for (const std::string& line : back.lines) decoded += line.size();
        EXPECT_LE(decoded, text.size() / 4 + 2 * back.repairs.lost);
    }
}

// Random texts under random keys, one code character inserted or deleted at a random
// place: never another text as the message, and a text with losses has at most two
// marks.
TEST(Damage, OneCharacterAddedOrLostNeverGivesAnotherText) {
    std::mt19937 random(12);
    const auto below = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::size_t exact = 0;
    std::size_t marked = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Lines text(1 + below(6));
        for (std::string& line : text) {
            line.resize(below(90));
            for (char& c : line) c = static_cast<char>(32 + below(95));
        }
        std::string key(below(12), 'k');
        for (char& c : key) c = static_cast<char>(1 + below(255));
        RandomMarkers markers(static_cast<std::uint64_t>(trial));
        Lines block = SplitLines(Encrypt(text, key, kStamp, markers, "\n"));
        std::string& line = block[1 + below(block.size() - 2)];
        const std::size_t at = below(line.size() + 1);
        const bool insert = line.empty() || below(2) == 0;
        if (insert) {
            line.insert(at, 1, static_cast<char>(33 + below(90)));
        } else {
            line.erase(std::min(at, line.size() - 1), 1);
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << (insert ? " insert" : " delete"));
        const Decrypted back = Decrypt(block, key);
        Lines expected = {std::string(kPayloadLabel), StampField(kStamp)};
        expected.insert(expected.end(), text.begin(), text.end());
        expected.emplace_back();
        if (back.status == Status::kOk) {
            ASSERT_EQ(back.lines, expected);
            ++exact;
        } else if (back.status == Status::kPartial) {
            std::size_t marks = 0;
            ASSERT_TRUE(MatchesWithMarks(back.lines, expected, marks))
                << ::testing::PrintToString(back.lines) << " "
                << ::testing::PrintToString(expected);
            EXPECT_GE(marks, 1u);
            EXPECT_LE(marks, 2u);
            ++marked;
        } else {
            EXPECT_EQ(back.status, Status::kDamaged);
        }
    }
    // Most single characters are repaired, exactly or with a mark.
    EXPECT_GT(exact + marked, 300u);
    std::printf("one character added or lost: %zu exact, %zu marked of 400\n", exact, marked);
}

}  // namespace
}  // namespace vorn::armour
