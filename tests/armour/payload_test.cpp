// The pass value and the payload stream: writer, reader and their outcomes.
#include "armour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn::armour {
namespace {

using testing::ForEachIsa;
using testing::PayloadBytes;
using testing::Repeat;
using testing::Words;

struct PassRow {
    const char* source;
    std::string key;
    std::uint16_t pass;
};

TEST(PassValue, IsTheSumOfTheKeysBytes) {
    const std::vector<PassRow> rows = {
        {"empty key gives 0", "", 0},
        {"one letter", "a", 97},
        {"bytes count unsigned", "\xFF\x80", 255 + 128},
        {"the longest key the dialog allows, all 255", std::string(55, '\xFF'), 55 * 255},
        {"a longer key wraps modulo 65536", std::string(300, '\xFF'), (300 * 255) % 65536},
        {"same letters in another order", "cab", 97 + 98 + 99},
        {"other letters with the same sum", "bbb", 3 * 98},
    };
    for (const PassRow& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(PassValue(row.key), row.pass);
    }
}

// The stream, word by word, for a small text under a key with pass value 1000.
TEST(PayloadWriter, WritesTheStreamWordByWord) {
    ForEachIsa([&] {
        const std::string key = std::string(10, 'd');  // 10 x 100
        const int p = 1000;
        ASSERT_EQ(PassValue(key), p);
        const std::string bytes =
            PayloadBytes(key, "Ab", "12/31/99 - 11:59:59 PM", {"Hi", "", "\xFF"});
        std::vector<int> expected = {p + 3, p + 16, p + 'A', p + 'b', p + 255};
        for (char c : std::string("12/31/99 - 11:59:59")) expected.push_back(p + c);
        for (int w : {p + 'H', p + 'i', 13, 13, p + 255, 13, 3}) expected.push_back(w);
        const std::vector<std::uint16_t> words = Words(bytes);
        EXPECT_EQ(std::vector<int>(words.begin(), words.end()), expected);
        EXPECT_EQ(bytes.size(), PayloadSize(2, 3, 3));
    });
}

// The empty text under the empty key: 34 words, every character carried as itself.
TEST(PayloadWriter, EmptyTextIs34Words) {
    const std::string bytes = PayloadBytes("", kPayloadLabel, "01/02/2024 - 10:11:12", {});
    std::string expected;
    const auto word = [&expected](int w) {
        expected.push_back(static_cast<char>(w & 0xFF));
        expected.push_back(static_cast<char>(w >> 8));
    };
    word(3);   // lead word
    word(16);  // key check word
    for (char c : std::string("Provenmarks")) word(c);
    word(255);  // label end word
    for (char c : std::string("01/02/2024 - 10:11:")) word(c);
    word(3);  // end word
    ASSERT_EQ(expected.size(), 68u);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(PayloadSize(kPayloadLabel.size(), 0, 0), 68u);
}

struct ReadBack {
    Status status;
    std::vector<std::string> lines;
    std::uint64_t words;
};

// Feeds `bytes` to a reader in pieces of `piece` bytes, as a block reader would.
ReadBack ReadPayload(std::uint16_t pass, std::string_view bytes, std::size_t piece = 4096) {
    ReadBack result{Status::kOk, {}, 0};
    LinesSink sink(result.lines);
    PayloadReader reader(pass, sink);
    for (std::size_t i = 0; i < bytes.size(); i += piece) reader.Write(bytes.substr(i, piece));
    result.status = reader.Finish();
    result.words = reader.words();
    return result;
}

TEST(PayloadReader, ReadsLabelStampTextAndFinalLineInAnyPieces) {
    ForEachIsa([&] {
        const std::vector<std::string> text = {"first", "", "x\xE9y", std::string(255, 'z')};
        const std::string bytes = PayloadBytes("key", kPayloadLabel, "stamp", text);
        std::vector<std::string> expected = {std::string(kPayloadLabel), "stamp              "};
        expected.insert(expected.end(), text.begin(), text.end());
        expected.emplace_back();
        // Piece sizes of 1 and 3 split words between writes.
        for (std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
            SCOPED_TRACE(piece);
            const ReadBack back = ReadPayload(PassValue("key"), bytes, piece);
            EXPECT_EQ(back.status, Status::kOk);
            EXPECT_EQ(back.lines, expected);
        }
    });
}

// A wrong key stops after the key check word, whatever follows, and gives no lines.
TEST(PayloadReader, WrongKeyStopsAfterTwoWords) {
    const std::string bytes = PayloadBytes("right", kPayloadLabel, "s", {"a", "b"});
    for (const char* key : {"wrong", "", "righs", "Right"}) {
        SCOPED_TRACE(key);
        for (std::size_t piece : {1u, 5u, 4096u}) {
            const ReadBack back = ReadPayload(PassValue(key), bytes, piece);
            EXPECT_EQ(back.status, Status::kWrongKey);
            EXPECT_TRUE(back.lines.empty());
            EXPECT_EQ(back.words, 2u);
        }
    }
}

// Keys with the same code sum are interchangeable.
TEST(PayloadReader, KeysWithTheSameSumReadTheText) {
    const std::vector<std::string> text = {"secret text", "\x01\x7F\xFE"};
    const std::string bytes = PayloadBytes("abc", kPayloadLabel, "s", text);
    for (const char* key : {"abc", "cba", "bbb", "bac"}) {
        SCOPED_TRACE(key);
        const ReadBack back = ReadPayload(PassValue(key), bytes);
        ASSERT_EQ(back.status, Status::kOk);
        EXPECT_EQ(back.lines[2], text[0]);
        EXPECT_EQ(back.lines[3], text[1]);
    }
}

struct CandidateRow {
    const char* source;
    std::vector<std::uint16_t> passes;
    std::optional<std::size_t> fitting;  // the index that fits, or none for a wrong key
};

// A reader given several pass values tries them in order on the key check word, reads
// the text with the first that fits and says which one that was.
TEST(PayloadReader, TriesEachPassValueAndSaysWhichFitted) {
    const std::vector<std::string> text = {"made with the second key"};
    const std::string bytes = PayloadBytes("Schl\xFCssel", kPayloadLabel, "s", text);
    const std::uint16_t right = PassValue("Schl\xFCssel");
    const std::uint16_t utf8 = PassValue("Schl\xC3\xBCssel");
    const std::vector<CandidateRow> rows = {
        {"the key's own bytes do not fit, its other bytes do", {utf8, right}, 1},
        {"the first that fits is taken", {right, utf8}, 0},
        {"the same pass value twice: the first", {right, right}, 0},
        {"one pass value that fits", {right}, 0},
        {"none fits: a wrong key", {utf8, static_cast<std::uint16_t>(right + 1)}, std::nullopt},
        {"no pass value at all fits nothing", {}, std::nullopt},
    };
    for (const CandidateRow& row : rows) {
        SCOPED_TRACE(row.source);
        for (std::size_t piece : {1u, 3u, 4096u}) {
            std::vector<std::string> lines;
            LinesSink sink(lines);
            PayloadReader reader(row.passes, sink);
            EXPECT_FALSE(reader.key_checked());
            // The key check is known once its word was read, and not before.
            reader.Write(std::string_view(bytes).substr(0, 3));
            EXPECT_FALSE(reader.key_checked());
            EXPECT_EQ(reader.fitting_pass(), std::nullopt);
            reader.Write(std::string_view(bytes).substr(3, 1));
            EXPECT_TRUE(reader.key_checked());
            for (std::size_t i = 4; i < bytes.size(); i += piece) {
                reader.Write(std::string_view(bytes).substr(i, piece));
            }
            EXPECT_EQ(reader.fitting_pass(), row.fitting);
            if (row.fitting) {
                EXPECT_EQ(reader.Finish(), Status::kOk);
                EXPECT_EQ(lines, (std::vector<std::string>{std::string(kPayloadLabel),
                                                           StampField("s"), text[0], ""}));
            } else {
                EXPECT_EQ(reader.Finish(), Status::kWrongKey);
                EXPECT_TRUE(lines.empty());
            }
        }
    }
}

struct LowPassRow {
    const char* source;
    std::string key;
    std::string line;               // one text line followed by "after"
    std::vector<std::string> text;  // the text lines read back, final line included
};

// With a pass value of 13 or less, a character whose word is 13 or 3 is read back as a
// line break or as the end of the text; from 14 on every character comes back.
TEST(PayloadReader, LowPassValuesTurnCharactersIntoBreaksAndEnds) {
    ForEachIsa([&] {
        const std::vector<LowPassRow> rows = {
            {"pass 0: character 13 is a line break", "", "a\rb", {"a", "b", "after", ""}},
            {"pass 0: character 3 ends the text",
             "",
             "a\x03"
             "b",
             {"a"}},
            {"pass 3: character 10 is a line break", "\x03", "a\nb", {"a", "b", "after", ""}},
            {"pass 3: character 0 ends the text", "\x03", std::string("a\0b", 3), {"a"}},
            {"pass 13: character 0 is a line break",
             "\r",
             std::string("a\0b", 3),
             {"a", "b", "after", ""}},
            {"pass 13: characters 3 and 13 come back", "\r", "a\x03\rb", {"a\x03\rb", "after", ""}},
            {"pass 14: character 0 comes back",
             "\x0E",
             std::string("a\0b", 3),
             {std::string("a\0b", 3), "after", ""}},
        };
        for (const LowPassRow& row : rows) {
            SCOPED_TRACE(row.source);
            const std::string bytes = PayloadBytes(row.key, "L", "s", {row.line, "after"});
            const ReadBack back = ReadPayload(PassValue(row.key), bytes);
            ASSERT_EQ(back.status, Status::kOk);
            const std::vector<std::string> text(back.lines.begin() + 2, back.lines.end());
            EXPECT_EQ(text, row.text);
        }
    });
}

// Our readers keep a decoded line whole, whatever its length; only the writer keeps to
// 255 bytes a line.
TEST(PayloadReader, KeepsLongLinesWhole) {
    ForEachIsa([&] {
        std::string bytes = PayloadBytes("", "L", "s", {});
        bytes.resize(bytes.size() - 2);  // drop the end word
        for (int i = 0; i < 1000; ++i) bytes += std::string("x\0", 2);
        bytes += std::string("\r\0\x03\0", 4);
        const ReadBack back = ReadPayload(0, bytes);
        ASSERT_EQ(back.status, Status::kOk);
        ASSERT_EQ(back.lines.size(), 4u);
        EXPECT_EQ(back.lines[2], std::string(1000, 'x'));
    });
}

// Words after the end word are not read; a stream without an end word just ends.
// A correct writer ends the stream with the end word and writes nothing after it, so
// words after it out of shape, or a stream without it, were damaged on the way.
TEST(PayloadReader, EndWordAndMissingEndWord) {
    std::string bytes = PayloadBytes("k", "L", "s", {"one"});
    const ReadBack intact = ReadPayload(PassValue("k"), bytes);
    EXPECT_EQ(intact.status, Status::kOk);
    EXPECT_EQ(intact.lines.size(), 4u);

    const ReadBack with_tail = ReadPayload(PassValue("k"), bytes + std::string(100, 'Q'));
    EXPECT_EQ(with_tail.status, Status::kDamaged);

    bytes.resize(bytes.size() - 4);  // drop the line end and the end word
    const ReadBack cut = ReadPayload(PassValue("k"), bytes);
    EXPECT_EQ(cut.status, Status::kDamaged);
}

// With a pass value of 3 or less a text character can equal the end word: the text
// ends there for every reader, but the stream is still in shape.
TEST(PayloadReader, TextCharacterEqualToTheEndWordIsNoDamage) {
    const std::string bytes = PayloadBytes("", "L", "s", {std::string("a\x03") + "b", "c"});
    const ReadBack back = ReadPayload(0, bytes);
    EXPECT_EQ(back.status, Status::kOk);
    // The text ends at the character, which leaves "a" as the final line.
    EXPECT_EQ(back.lines, (std::vector<std::string>{"L", "s                  ", "a"}));
}

// The stream cut after every byte count: before the key check word nothing can be
// said; before the stamp is complete the key fitted but the stream ran out, with the
// label line kept once it is complete; from the text on, a stream cut before its end
// word is damaged.
TEST(PayloadReader, StreamCutAtEveryLength) {
    ForEachIsa([&] {
        const std::string bytes = PayloadBytes("key", "Lab", "stamp", {"t"});
        ASSERT_EQ(bytes.size(), 2u * (3 + 4 + 19 + 2));
        const std::string stamp = "stamp              ";
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            const ReadBack back = ReadPayload(PassValue("key"), bytes.substr(0, cut), 3);
            const std::size_t words = cut / 2;
            if (words < 2) {
                EXPECT_EQ(back.status, Status::kNoKeyCheck);
                EXPECT_TRUE(back.lines.empty());
            } else if (words < 6) {  // lead, check, three label words, label end
                EXPECT_EQ(back.status, Status::kRanOut);
                EXPECT_TRUE(back.lines.empty());
            } else if (words < 25) {  // nineteen stamp words
                EXPECT_EQ(back.status, Status::kRanOut);
                EXPECT_EQ(back.lines, std::vector<std::string>{"Lab"});
            } else if (words < 28) {
                // The stamp is complete, but the stream stops before its end word: the
                // lines handed over so far stand, the unfinished one is not handed over.
                EXPECT_EQ(back.status, Status::kDamaged);
                std::vector<std::string> so_far = {"Lab", stamp};
                if (words == 27) so_far.emplace_back("t");
                EXPECT_EQ(back.lines, so_far);
            } else {
                EXPECT_EQ(back.status, Status::kOk);
                EXPECT_EQ(back.lines, (std::vector<std::string>{"Lab", stamp, "t", ""}));
            }
        }
    });
}

struct LongLineRow {
    const char* source;
    std::string line;
    std::vector<std::size_t> pieces;  // byte lengths of the lines it comes back as
};

// Lines over 255 bytes are carried as several lines, cut at a character boundary when
// the line is valid UTF-8, else at 255 bytes.
TEST(PayloadWriter, CarriesLongLinesAsSeveralLines) {
    ForEachIsa([&] {
        const std::vector<LongLineRow> rows = {
            {"255 bytes fit", std::string(255, 'a'), {255}},
            {"256 bytes", std::string(256, 'a'), {255, 1}},
            {"300 ASCII bytes: 255 + 45", std::string(300, 'a'), {255, 45}},
            {"300 bytes, two-byte character over byte 255",
             std::string(254, 'a') + "\xC3\xA9" + std::string(44, 'b'),
             {254, 46}},
            {"300 bytes of two-byte characters", Repeat("\xC3\xA9", 150), {254, 46}},
            {"300 bytes of three-byte characters", Repeat("\xE2\x82\xAC", 100), {255, 45}},
            {"four-byte character over byte 255",
             std::string(253, 'a') + "\xF0\x9F\x98\x80" + std::string(43, 'b'),
             {253, 47}},
            {"300 bytes that are not UTF-8: cut at 255",
             std::string(254, 'a') + "\xC3\xA9\xFF" + std::string(43, 'b'),
             {255, 45}},
            {"765 bytes: three full pieces", std::string(765, 'a'), {255, 255, 255}},
            {"766 bytes: a fourth piece", std::string(766, 'a'), {255, 255, 255, 1}},
        };
        for (const LongLineRow& row : rows) {
            SCOPED_TRACE(row.source);
            const std::string bytes = PayloadBytes("k", "L", "s", {row.line});
            const ReadBack back = ReadPayload(PassValue("k"), bytes);
            ASSERT_EQ(back.status, Status::kOk);
            ASSERT_EQ(back.lines.size(), row.pieces.size() + 3);
            std::string joined;
            for (std::size_t i = 0; i < row.pieces.size(); ++i) {
                EXPECT_EQ(back.lines[2 + i].size(), row.pieces[i]) << i;
                joined += back.lines[2 + i];
            }
            EXPECT_EQ(joined, row.line);
        }
    });
}

struct StampRow {
    const char* source;
    std::string text;
    std::string field;
};

// The stamp field is always 19 bytes: padded with blanks, or cut between characters
// while the text is UTF-8.
TEST(StampField, PadsAndCutsToNineteenBytes) {
    const std::vector<StampRow> rows = {
        {"empty stamp", "", std::string(19, ' ')},
        {"short regional formats", "1/2/24 - 3:04", "1/2/24 - 3:04      "},
        {"exactly 19", "12/31/99 - 11:59:59", "12/31/99 - 11:59:59"},
        {"12-hour time loses blank and designator", "12/31/99 - 11:59:59 PM",
         "12/31/99 - 11:59:59"},
        {"two-byte character over byte 19 is left out", std::string(18, '1') + "\xC3\xA9",
         std::string(18, '1') + " "},
        {"three-byte character ending at byte 19 stays",
         std::string(16, '1') + "\xE2\x80\xAF" + "PM", std::string(16, '1') + "\xE2\x80\xAF"},
        {"bytes that are not UTF-8 are cut at 19", std::string(18, '1') + "\xE9\xE9",
         std::string(18, '1') + "\xE9"},
        // Only the text up to the cut decides, not bytes after it.
        {"euro sign over byte 19, a stray byte after it", std::string(17, '1') + "\xE2\x82\xAC\xFF",
         std::string(17, '1') + "  "},
        {"emoji over byte 19, a stray continuation byte after it",
         std::string(16, '1') + "\xF0\x9F\x98\x80\x80", std::string(16, '1') + "   "},
        {"not UTF-8 before the cut: bytes as given", "\xFF" + std::string(16, '1') + "\xE2\x82\xAC",
         "\xFF" + std::string(16, '1') + "\xE2\x82"},
        {"a character cut short by the end of the text is bytes", std::string(18, '1') + "\xE2\x82",
         std::string(18, '1') + "\xE2"},
    };
    for (const StampRow& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(StampField(row.text), row.field);
        // And the reader's stamp line is that field.
        const ReadBack back = ReadPayload(0, PayloadBytes("", "L", row.text, {}));
        ASSERT_EQ(back.status, Status::kOk);
        EXPECT_EQ(back.lines[1], row.field);
    }
}

}  // namespace
}  // namespace vorn::armour
