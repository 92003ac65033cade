// The armoured block: writer layout, finding the block among other lines, decoding
// code lines.
#include "armour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorn::armour {
namespace {

using testing::BlockOf;
using testing::Expected;
using testing::FixedMarkers;
using testing::ForEachIsa;
using testing::kStamp;
using testing::ReadBlock;
using testing::SplitLines;
using testing::WriteBlock;
using Lines = std::vector<std::string>;

TEST(BlockWriter, EmptyTextGivesCodeLinesOf60And60And16) {
    const Lines block = BlockOf({}, "");
    ASSERT_EQ(block.size(), 5u);
    EXPECT_EQ(block[0], "VORN start--");
    EXPECT_EQ(block[1].size(), 60u);
    EXPECT_EQ(block[2].size(), 60u);
    EXPECT_EQ(block[3].size(), 16u);
    EXPECT_EQ(block[4], "--end.");
    const Decrypted back = Decrypt(block, "");
    EXPECT_EQ(back.status, Status::kOk);
    EXPECT_EQ(back.lines, Expected({}));
}

// N bytes give N div 30 full code lines and one last line of 2 x (N mod 30) characters,
// empty when N is a multiple of 30; the reader gives the bytes back, made even.
TEST(BlockWriter, LayoutForEveryByteCountUpTo100) {
    ForEachIsa([&] {
        std::string bytes;
        for (std::size_t n = 0; n <= 100; ++n) {
            SCOPED_TRACE(n);
            for (const char* eol : {"\n", "\r\n"}) {
                std::string text;
                StringSink sink(text);
                FixedMarkers markers(static_cast<std::uint8_t>(n % 15));
                BlockWriter writer(sink, markers, eol);
                writer.Write(bytes);
                writer.Close();
                EXPECT_EQ(text.size(), BlockSize(n, std::string_view(eol).size()));
            }
            const Lines block = WriteBlock(bytes);
            ASSERT_EQ(block.size(), n / 30 + 3);
            for (std::size_t i = 1; i + 2 < block.size(); ++i) EXPECT_EQ(block[i].size(), 60u);
            EXPECT_EQ(block[block.size() - 2].size(), 2 * (n % 30));
            EXPECT_EQ(block.back(), "--end.");
            const testing::BlockBytes back = ReadBlock(block);
            EXPECT_EQ(back.status, Status::kOk);
            EXPECT_EQ(back.bytes, n % 2 == 0 ? bytes : bytes + ' ');
            bytes.push_back(static_cast<char>(n * 37 + 11));
        }
    });
}

// A byte count that is a multiple of 30: the block ends in an empty code line, which
// the reader skips. The 11-letter label leaves 34 words; a line of 10 characters adds
// 11 more, so the stream is 90 bytes.
TEST(BlockWriter, MultipleOf30EndsInAnEmptyCodeLine) {
    const Lines text = {"0123456789"};
    const Lines block = BlockOf(text, "k");
    ASSERT_EQ(block.size(), 6u);
    EXPECT_EQ(block[3].size(), 60u);
    EXPECT_EQ(block[4], "");
    EXPECT_EQ(block[5], "--end.");
    const Decrypted back = Decrypt(block, "k");
    EXPECT_EQ(back.status, Status::kOk);
    EXPECT_EQ(back.lines, Expected(text));
}

TEST(BlockWriter, SameBytesTwiceGiveOtherBlocksThatReadTheSame) {
    const Lines text = {"same text"};
    const Lines a = BlockOf(text, "k", 1), b = BlockOf(text, "k", 2);
    EXPECT_NE(a, b);
    EXPECT_EQ(Decrypt(a, "k").lines, Decrypt(b, "k").lines);
}

// Every instruction set writes the same block for the same seed.
TEST(BlockWriter, SameBlockUnderEveryInstructionSet) {
    Lines text;
    for (std::size_t i = 0; i < 200; ++i) {
        text.push_back(std::string(i * 3, static_cast<char>('a' + i % 26)) + "\xC3\xA9\x01");
    }
    std::string portable;
    {
        testing::UseIsa use(Isa::kPortable);
        RandomMarkers markers(5);
        portable = Encrypt(text, "key", kStamp, markers, "\r\n");
    }
    ForEachIsa([&] {
        RandomMarkers markers(5);
        EXPECT_EQ(Encrypt(text, "key", kStamp, markers, "\r\n"), portable);
    });
}

struct FindRow {
    const char* source;
    std::function<Lines(const Lines&)> change;
    Status status;
};

Lines With(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Where the block is and what counts as its header and trailer.
TEST(BlockReader, FindsTheBlockAmongOtherLines) {
    const Lines text = {"Dear Ann,", "", "the key is under the mat.", "Bob"};
    const Lines other = {"Unrelated", "--end.x", "vorn start-"};
    const Lines second = BlockOf({"second"}, "swordfish", 9);
    const auto body = [](const Lines& b) { return Lines(b.begin() + 1, b.end() - 1); };
    const std::vector<FindRow> rows = {
        {"the block alone", [](const Lines& b) { return b; }, Status::kOk},
        {"text above and below is ignored",
         [&](const Lines& b) {
             return With({other, b, other});
         },
         Status::kOk},
        {"empty lines anywhere inside, as mail programs add",
         [](const Lines& b) {
             Lines out;
             for (const std::string& l : b) out.insert(out.end(), {"", l, ""});
             return out;
         },
         Status::kOk},
        {"header in another letter case is found",
         [&](const Lines& b) {
             return With({{"vorn START--"}, body(b), {"--end."}});
         },
         Status::kOk},
        {"several blocks: the first is read, up to its own trailer",
         [&](const Lines& b) {
             return With({b, second, b});
         },
         Status::kOk},
        {"a header with a blank after it is no header, the next one is",
         [&](const Lines& b) {
             return With({{"VORN start-- "}, {"junk"}, b});
         },
         Status::kOk},
        {"no lines at all", [](const Lines&) { return Lines{}; }, Status::kNoBlock},
        {"text without a block", [&](const Lines&) { return other; }, Status::kNoBlock},
        // Blanks around the header and trailer lines are what editors and mail programs
        // leave: a damaged block's reading finds the block all the same.
        {"header with a blank before it, read as a damaged block",
         [&](const Lines& b) {
             return With({{" VORN start--"}, body(b), {"--end."}});
         },
         Status::kOk},
        {"header with a blank after it, read as a damaged block",
         [&](const Lines& b) {
             return With({{"VORN start-- "}, body(b), {"--end."}});
         },
         Status::kOk},
        {"trailer cut off", [&](const Lines& b) { return Lines(b.begin(), b.end() - 1); },
         Status::kIncomplete},
        {"trailer only above the header",
         [&](const Lines& b) {
             return With({{"--end."}, Lines(b.begin(), b.end() - 1)});
         },
         Status::kIncomplete},
        {"trailer below only in another letter case, read as a damaged block",
         [&](const Lines& b) {
             return With({Lines(b.begin(), b.end() - 1), {"--END."}});
         },
         Status::kOk},
        {"trailer with a blank before it, read as a damaged block",
         [&](const Lines& b) {
             return With({Lines(b.begin(), b.end() - 1), {" --end."}});
         },
         Status::kOk},
        {"trailer with a blank after it, read as a damaged block",
         [&](const Lines& b) {
             return With({Lines(b.begin(), b.end() - 1), {"--end. "}});
         },
         Status::kOk},
    };
    const Lines block = BlockOf(text, "swordfish");
    for (const FindRow& row : rows) {
        SCOPED_TRACE(row.source);
        const Lines lines = row.change(block);
        const Decrypted back = Decrypt(lines, "swordfish");
        EXPECT_EQ(back.status, row.status);
        EXPECT_EQ(back.lines, row.status == Status::kOk ? Expected(text) : Lines{});
        // Finding the block without decoding it comes to the same.
        EXPECT_EQ(FindBlock(lines), row.status);
    }
}

// A code line split at any position, as an editor's word wrap does, decodes to the
// same bytes as the whole line: the lone character of an odd piece pairs with the
// first character of the next non-empty line.
TEST(BlockReader, CodeLineSplitAnywhereDecodesTheSame) {
    ForEachIsa([&] {
        std::string bytes;
        for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
        const Lines block = WriteBlock(bytes, 7);
        for (std::size_t line = 1; line + 1 < block.size(); ++line) {
            for (std::size_t at = 1; at < block[line].size(); ++at) {
                SCOPED_TRACE(::testing::Message() << "line " << line << " at " << at);
                Lines split = block;
                split[line] = block[line].substr(0, at);
                // An empty line between the pieces changes nothing either.
                split.insert(split.begin() + static_cast<std::ptrdiff_t>(line) + 1,
                             {"", block[line].substr(at)});
                const testing::BlockBytes back = ReadBlock(split);
                ASSERT_EQ(back.status, Status::kOk);
                ASSERT_EQ(back.bytes, bytes);
            }
        }
    });
}

TEST(BlockReader, CodeLinesJoinedDecodeTheSame) {
    ForEachIsa([&] {
        std::string bytes;
        for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 7));
        const Lines block = WriteBlock(bytes, 3);
        std::string all;
        for (std::size_t i = 1; i + 1 < block.size(); ++i) all += block[i];
        // One line of 2000 characters: nothing past the 255th is lost.
        const testing::BlockBytes back = ReadBlock({"VORN start--", all, "--end."});
        EXPECT_EQ(back.status, Status::kOk);
        EXPECT_EQ(back.bytes, bytes);
    });
}

// What the reader gives for a damaged block, in pieces of the original bytes.
struct Piece {
    enum Kind { kOriginal, kDamaged, kFiller } kind;
    std::size_t first = 0, end = 0;  // kOriginal: the original bytes [first, end)
    std::size_t count = 0;           // kDamaged: bytes that need not be the original ones
};

Piece Original(std::size_t first, std::size_t end) {
    return {Piece::kOriginal, first, end, 0};
}
Piece Damaged(std::size_t count) {
    return {Piece::kDamaged, 0, 0, count};
}
const Piece kFiller = {Piece::kFiller};

struct ShiftRow {
    const char* source;
    std::function<void(Lines&)> change;  // applied to the block's lines (header is 0)
    std::vector<Piece> expected;
};

// Every character counts, wherever the lines break: code lines split or joined anywhere
// read the same, and a character lost or added shifts the pairing of everything after
// it, while an even number lost or added leaves the pairs after it in step. Code line 2
// (block line 3) holds bytes 60 to 89; character 31 is the marker of byte 75.
TEST(BlockReader, EveryCharacterCountsWhereverTheLinesBreak) {
    ForEachIsa([&] {
        std::string bytes;
        for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 13 + 5));
        ASSERT_EQ(bytes[199], ' ');  // its value character is a blank
        const Lines block = WriteBlock(bytes, 11);
        // Block lines first and first + 1 joined and cut again at `cuts`.
        const auto rewrap = [](std::size_t first, std::vector<std::size_t> cuts) {
            return [first, cuts](Lines& l) {
                const std::string joined = l[first] + l[first + 1];
                Lines pieces;
                std::size_t at = 0;
                for (std::size_t cut : cuts) {
                    pieces.push_back(joined.substr(at, cut - at));
                    at = cut;
                }
                pieces.push_back(joined.substr(at));
                l.erase(l.begin() + static_cast<std::ptrdiff_t>(first),
                        l.begin() + static_cast<std::ptrdiff_t>(first) + 2);
                l.insert(l.begin() + static_cast<std::ptrdiff_t>(first), pieces.begin(),
                         pieces.end());
            };
        };
        const std::vector<ShiftRow> rows = {
            {"a code line split", rewrap(3, {31}), {Original(0, 300)}},
            // The two pieces that a rule for lines of whole code lines misread: 60
            // characters starting one into a code line, and 61 ending in the blank value
            // character of byte 199 (code line 6, character 38).
            {"a piece of 60 characters one character into a code line",
             rewrap(1, {1, 61}),
             {Original(0, 300)}},
            {"a piece of 61 characters ending in a blank value character",
             rewrap(6, {38, 99}),
             {Original(0, 300)}},
            {"one character deleted",
             [](Lines& l) { l[3].erase(31, 1); },
             {Original(0, 75), Damaged(224), kFiller}},
            {"one character inserted",
             [](Lines& l) { l[3].insert(31, "x"); },
             {Original(0, 75), Damaged(225)}},
            {"three characters inserted",
             [](Lines& l) { l[3].insert(31, "xyz"); },
             {Original(0, 75), Damaged(226), kFiller}},
            {"a blank added after every full code line",
             [](Lines& l) {
                 for (std::size_t i = 1; i + 2 < l.size(); ++i) l[i] += " ";
             },
             {Original(0, 30), Damaged(275), kFiller}},
            {"two characters deleted: one byte damaged, one lost",
             [](Lines& l) { l[3].erase(31, 2); },
             {Original(0, 75), Damaged(1), Original(77, 300), kFiller}},
            {"whole pairs deleted: only their bytes are lost",
             [](Lines& l) { l[3].erase(20, 40); },
             {Original(0, 70), Original(90, 300)}},
            {"a code line deleted",
             [](Lines& l) { l.erase(l.begin() + 3); },
             {Original(0, 60), Original(90, 300)}},
        };
        for (const ShiftRow& row : rows) {
            SCOPED_TRACE(row.source);
            Lines damaged = block;
            row.change(damaged);
            const testing::BlockBytes back = ReadBlock(damaged);
            ASSERT_EQ(back.status, Status::kOk);
            std::size_t size = 0;
            for (const Piece& piece : row.expected) {
                size += piece.kind == Piece::kOriginal  ? piece.end - piece.first
                        : piece.kind == Piece::kDamaged ? piece.count
                                                        : 1;
            }
            ASSERT_EQ(back.bytes.size(), size);
            std::size_t at = 0;
            bool damage = false;
            for (const Piece& piece : row.expected) {
                switch (piece.kind) {
                    case Piece::kOriginal:
                        EXPECT_EQ(back.bytes.substr(at, piece.end - piece.first),
                                  bytes.substr(piece.first, piece.end - piece.first))
                            << "at " << at;
                        at += piece.end - piece.first;
                        break;
                    case Piece::kDamaged:
                        damage = true;
                        at += piece.count;
                        break;
                    case Piece::kFiller:
                        EXPECT_EQ(back.bytes[at], ' ');
                        ++at;
                        break;
                }
            }
            if (damage) {
                EXPECT_NE(back.bytes.substr(0, bytes.size()), bytes);
            }
        }
    });
}

// A lone character pairs with the next line's first even when the bytes before it have
// just filled the reader's buffer of 8192 bytes.
TEST(BlockReader, LoneCharacterPairsAcrossAFullBuffer) {
    ForEachIsa([&] {
        std::string bytes;
        for (int i = 0; i < 8192 + 60; ++i) bytes.push_back(static_cast<char>(i * 7 + 1));
        const Lines block = WriteBlock(bytes, 2);
        std::string joined;
        for (std::size_t i = 1; i + 1 < block.size(); ++i) joined += block[i];
        for (std::size_t at = 2 * 8192 - 3; at <= 2 * 8192 + 3; ++at) {
            SCOPED_TRACE(at);
            const testing::BlockBytes back =
                ReadBlock({"VORN start--", joined.substr(0, at), joined.substr(at), "--end."});
            ASSERT_EQ(back.status, Status::kOk);
            EXPECT_EQ(back.bytes, bytes);
        }
    });
}

struct LoneRow {
    const char* source;
    Lines code;         // the code lines between header and trailer
    std::string bytes;  // what the reader gives
};

// The lone character left over at the trailer has no marker and is dropped; the byte
// count is then made even with a blank.
TEST(BlockReader, LoneCharacterAtTheTrailerIsDropped) {
    const std::vector<LoneRow> rows = {
        {"worked pairs", {"q#Sp"}, "\x0D\xE9"},
        {"one pair and a lone character", {"q#S"}, "\x0D "},
        {"lone character pairs across an empty line", {"q#S", "", "p"}, "\x0D\xE9"},
        {"lone character alone", {"S"}, ""},
        {"odd count made even", {"q#Sp", "H?"}, "\x0D\xE9H "},
    };
    for (const LoneRow& row : rows) {
        SCOPED_TRACE(row.source);
        Lines block = {"VORN start--"};
        block.insert(block.end(), row.code.begin(), row.code.end());
        block.emplace_back("--end.");
        const testing::BlockBytes back = ReadBlock(block);
        EXPECT_EQ(back.status, Status::kOk);
        EXPECT_EQ(back.bytes, row.bytes);
    }
}

}  // namespace
}  // namespace vorn::armour
