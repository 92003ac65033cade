// The codec's text helpers: UTF-8 checking, where a long line is cut, and splitting
// text into lines.
#include "armour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::armour {
namespace {

using testing::ForEachIsa;
using Lines = std::vector<std::string>;

// One row per case: `source` names it in the failure trace, `bytes` is the input and `valid` is
// what IsValidUtf8 must return for it.
struct Utf8Row {
    const char* source;
    std::string bytes;
    bool valid;
};

// Every row is checked under each instruction set that ForEachIsa runs, so all of them must agree
// with the portable result. The rows around eight ASCII bytes put a character or a stray
// continuation byte just before, on and after that length, as the row names describe.
TEST(IsValidUtf8, AcceptsUtf8AndRejectsEverythingElse) {
    ForEachIsa([&] {
        const std::vector<Utf8Row> rows = {
            {"empty", "", true},
            {"ASCII, shorter than the eight-byte step", "abc", true},
            {"ASCII, several eight-byte steps", std::string(40, 'a'), true},
            {"NUL and DEL are ASCII", std::string("\0\x7F", 2), true},
            {"two-byte character", "\xC3\xA9", true},
            {"three-byte character", "\xE2\x82\xAC", true},
            {"four-byte character", "\xF0\x9F\x98\x80", true},
            {"highest code point U+10FFFF", "\xF4\x8F\xBF\xBF", true},
            {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", true},
            {"character right after eight ASCII bytes", "12345678\xC3\xA9", true},
            {"character straddling the eight-byte step", "1234567\xC3\xA9", true},
            {"lone continuation byte", "\x80", false},
            {"continuation byte after eight ASCII bytes", "12345678\xBF", false},
            {"overlong two-byte form C0", "\xC0\xAF", false},
            {"overlong two-byte form C1", "\xC1\xBF", false},
            {"overlong three-byte form", "\xE0\x80\xAF", false},
            {"overlong four-byte form", "\xF0\x80\x80\xAF", false},
            {"surrogate U+D800", "\xED\xA0\x80", false},
            {"above U+10FFFF", "\xF4\x90\x80\x80", false},
            {"lead byte F5", "\xF5\x80\x80\x80", false},
            {"byte FF", "\xFF", false},
            {"two-byte character cut short at the end", "abc\xC3", false},
            {"three-byte character cut short", "\xE2\x82", false},
            {"four-byte character cut short", "\xF0\x9F\x98", false},
            {"lead byte followed by ASCII",
             "\xC3"
             "a",
             false},
            {"Windows-1252 text", "caf\xE9", false},
        };
        for (const Utf8Row& row : rows) {
            SCOPED_TRACE(row.source);
            EXPECT_EQ(IsValidUtf8(row.bytes), row.valid);
        }
    });
}

// A default string_view has no data pointer at all; every helper takes it as empty.
TEST(TextHelpers, TakeViewsWithoutData) {
    ForEachIsa([&] {
        EXPECT_TRUE(IsValidUtf8(std::string_view()));
        EXPECT_EQ(FirstPieceLength(std::string_view(), true), 0u);
        // With no stamp text, StampField still gives a field of 19 blanks, so the field's width
        // does not depend on its input.
        EXPECT_EQ(StampField(std::string_view()), std::string(19, ' '));
        Lines lines;
        LinesSink sink(lines);
        LineSplitter splitter(sink);
        // The empty writes fall between the CR and its LF. The pair must still count as one break,
        // giving "a" and "b" with no empty line between them.
        splitter.Write(std::string_view());
        splitter.Write("a\r");
        splitter.Write(std::string_view());
        splitter.Write("\nb");
        splitter.Finish();
        EXPECT_EQ(lines, (Lines{"a", "b"}));
    });
}

// `utf8` says whether the line may be treated as UTF-8, and `first` is the length FirstPieceLength
// must return.
struct PieceRow {
    const char* source;
    std::string line;
    bool utf8;
    std::size_t first;
};

// The limit is 255 bytes. With 254 'a' and a two-byte character, the UTF-8 cut backs up to 254 so
// the character stays whole, while the non-UTF-8 cut takes 255 and splits it. A character at 253
// and 254 ends exactly at 255 and fits. A four-byte character from byte 253 would end at 257, so
// the cut falls back to 253.
TEST(FirstPieceLength, CutsAtACharacterBoundaryOrAt255) {
    const std::string a254 = std::string(254, 'a');
    const std::vector<PieceRow> rows = {
        {"empty line", "", true, 0},
        {"short line", "abc", true, 3},
        {"255 bytes fit", std::string(255, 'a'), true, 255},
        {"256 ASCII bytes", std::string(256, 'a'), true, 255},
        {"two-byte character over byte 255", a254 + "\xC3\xA9", true, 254},
        {"the same bytes taken as not UTF-8", a254 + "\xC3\xA9", false, 255},
        {"character ending exactly at 255", std::string(253, 'a') + "\xC3\xA9" + "b", true, 255},
        {"four-byte character from byte 253", std::string(253, 'a') + "\xF0\x9F\x98\x80", true,
         253},
    };
    for (const PieceRow& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(FirstPieceLength(row.line, row.utf8), row.first);
    }
}

// Feeds the chunks to one splitter in order, then calls Finish so a last line without a break, or
// a pending CR, is given out.
Lines Split(const std::vector<std::string>& chunks) {
    Lines lines;
    LinesSink sink(lines);
    LineSplitter splitter(sink);
    for (const std::string& chunk : chunks) splitter.Write(chunk);
    splitter.Finish();
    return lines;
}

struct SplitRow {
    const char* source;
    std::vector<std::string> chunks;
    Lines lines;
};

// A break at the end ends the last line and adds no empty one. A CR at a chunk's end is held until
// the next chunk shows whether an LF pairs with it.
TEST(LineSplitter, SplitsAtCrLfLfAndLoneCr) {
    ForEachIsa([&] {
        const std::vector<SplitRow> rows = {
            {"empty text has no lines", {""}, {}},
            {"no chunks at all", {}, {}},
            {"text without a break", {"abc"}, {"abc"}},
            {"a break at the very end adds no line", {"abc\n"}, {"abc"}},
            {"CR LF at the end", {"abc\r\n"}, {"abc"}},
            {"lone CR at the end", {"abc\r"}, {"abc"}},
            {"one break alone is one empty line", {"\n"}, {""}},
            {"CR LF alone is one empty line", {"\r\n"}, {""}},
            {"two breaks are two empty lines", {"\n\n"}, {"", ""}},
            {"LF CR is two breaks", {"a\n\rb"}, {"a", "", "b"}},
            {"CR CR is two breaks", {"a\r\rb"}, {"a", "", "b"}},
            {"mixed breaks", {"a\r\nb\nc\rd"}, {"a", "b", "c", "d"}},
            {"CR at the end of a chunk, LF at the start of the next", {"a\r", "\nb"}, {"a", "b"}},
            {"CR then an empty chunk then LF", {"a\r", "", "\nb"}, {"a", "b"}},
            {"CR at the end of a chunk, text after it", {"a\r", "b"}, {"a", "b"}},
            {"CR at a chunk's end, CR at the next's start", {"a\r", "\rb"}, {"a", "", "b"}},
            {"line spread over three chunks", {"ab", "cd", "ef\n", "g"}, {"abcdef", "g"}},
            {"chunks of single characters", {"a", "\r", "\n", "\r", "b"}, {"a", "", "b"}},
            {"NUL bytes are ordinary", {std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}},
        };
        for (const SplitRow& row : rows) {
            SCOPED_TRACE(row.source);
            EXPECT_EQ(Split(row.chunks), row.lines);
        }
    });
}

// Whatever the chunk boundaries, the lines are those of the whole text.
TEST(LineSplitter, ChunkBoundariesChangeNothing) {
    ForEachIsa([&] {
        // "\r\r\n" is a lone CR followed by CR LF, and "\n\r\n" is LF followed by CR LF. Each
        // gives one empty line, as the expected list shows.
        const std::string text = "one\r\ntwo\n\nthree\rfour\r\r\nfive\n\r\nsix\r";
        const Lines whole = Split({text});
        ASSERT_EQ(whole, (Lines{"one", "two", "", "three", "four", "", "five", "", "six"}));
        // Every pair of cut points a <= b gives three chunks, some of them empty at either end, so
        // each break can fall on, before or inside a chunk boundary.
        for (std::size_t a = 0; a <= text.size(); ++a) {
            for (std::size_t b = a; b <= text.size(); ++b) {
                SCOPED_TRACE(::testing::Message() << a << " " << b);
                // ASSERT_EQ ends the test at the first failing pair, keeping the output to one
                // trace.
                ASSERT_EQ(Split({text.substr(0, a), text.substr(a, b - a), text.substr(b)}), whole);
            }
        }
    });
}

// Finish ends the pending line at the held CR. The next LF therefore starts fresh as a break of
// its own and gives an empty line, rather than joining the earlier CR as one CR LF.
TEST(LineSplitter, CanBeUsedAgainAfterFinish) {
    Lines lines;
    LinesSink sink(lines);
    LineSplitter splitter(sink);
    splitter.Write("a\r");
    splitter.Finish();
    splitter.Write("\nb");
    splitter.Finish();
    EXPECT_EQ(lines, (Lines{"a", "", "b"}));
}

}  // namespace
}  // namespace vorn::armour
