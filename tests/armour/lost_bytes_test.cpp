// Text bytes a pass value cannot carry: what the check says is held against what a
// payload written with that pass value really gives back.
#include "lost_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "armour.h"

namespace vorn::armour {
namespace {

// The lines a payload of `lines` written with `pass` reads back as after the label and
// the stamp: the text lines and the final line.
std::vector<std::string> RoundTrip(std::uint16_t pass, const std::vector<std::string>& lines) {
    std::string stream;
    StringSink sink(stream);
    PayloadWriter writer(pass, sink);
    writer.WriteHead(kPayloadLabel, "stamp");
    for (const std::string& line : lines) writer.WriteLine(line);
    writer.Close();
    std::vector<std::string> read;
    LinesSink out(read);
    PayloadReader reader(pass, out);
    reader.Write(stream);
    EXPECT_EQ(reader.Finish(), Status::kOk);
    return std::vector<std::string>(read.begin() + 2, read.end());
}

// What the reader gives back for `lines` if the check is right: each line cut at its
// lost bytes, going on after a line end; at the end of the text the piece before it is
// the final line and nothing follows. Sets `lost` when a byte was lost.
std::vector<std::string> Expected(std::uint16_t pass, const std::vector<std::string>& lines,
                                  bool& lost) {
    std::vector<std::string> out;
    for (std::string_view rest : lines) {
        for (std::size_t at; (at = FirstLostByte(pass, rest)) != std::string_view::npos;) {
            lost = true;
            EXPECT_LT(at, rest.size());
            out.emplace_back(rest.substr(0, at));
            if (LostByteMeaning(pass, static_cast<std::uint8_t>(rest[at])) == LostAs::kTextEnd) {
                return out;
            }
            rest.remove_prefix(at + 1);
        }
        out.emplace_back(rest);
    }
    out.emplace_back();  // the final line of a whole payload
    return out;
}

// Every pass value, and every byte value in two lines of 128 bytes in a shuffled order:
// the lines cut where the check finds lost bytes are exactly what the payload gives back.
TEST(LostBytes, AgreesWithThePayloadForEveryPassValue) {
    std::string all(256, '\0');
    std::iota(all.begin(), all.end(), '\0');
    std::shuffle(all.begin(), all.end(), std::mt19937(42));
    int losing = 0;
    for (std::uint32_t p = 0; p <= 0xFFFF; ++p) {
        const auto pass = static_cast<std::uint16_t>(p);
        bool lost = false;
        for (const std::string& line : {all.substr(0, 128), all.substr(128)}) {
            const std::vector<std::string> lines = {line, "after"};
            ASSERT_EQ(RoundTrip(pass, lines), Expected(pass, lines, lost)) << "pass " << p;
        }
        ASSERT_EQ(PassCanLoseBytes(pass), lost) << "pass " << p;
        losing += lost ? 1 : 0;
    }
    // 0 to 13 and 65284 to 65535.
    EXPECT_EQ(losing, 14 + 252);
}

struct LostRow {
    const char* what;
    std::uint16_t pass;
    std::string line;
    std::size_t at;
    LostAs as;
};

TEST(LostBytes, FindsTheFirstLostByte) {
    constexpr std::size_t kNone = std::string_view::npos;
    const LostRow rows[] = {
        {"empty key, byte 3 ends the text", 0,
         "abc\x03"
         "def",
         3, LostAs::kTextEnd},
        {"empty key, byte 13 ends the line", 0, "ab\rc", 2, LostAs::kLineEnd},
        {"the earlier of the two is found", 0, "x\ry\x03", 1, LostAs::kLineEnd},
        {"the earlier of the two, other order", 0, "x\x03y\r", 1, LostAs::kTextEnd},
        {"pass 3 turns byte 0 into the end word", 3, std::string("a\0b", 3), 1, LostAs::kTextEnd},
        {"pass 13 turns byte 0 into the line end", 13, std::string("a\0b", 3), 1, LostAs::kLineEnd},
        {"pass 65535: byte 14 ends the line", 65535,
         "ab\x0e"
         "c\x04",
         2, LostAs::kLineEnd},
        {"pass 65535: byte 4 ends the text", 65535,
         "ab\x04"
         "c\x0e",
         2, LostAs::kTextEnd},
        {"pass 65284: byte 255 ends the text", 65284, "\xfe\xff", 1, LostAs::kTextEnd},
        {"a continuation byte of a character", 65370, "caf\xc3\xa9", 4, LostAs::kTextEnd},
        {"pass 14 loses nothing", 14, std::string("\0\x03\r", 3), kNone, LostAs::kLineEnd},
        {"pass 65283 loses nothing", 65283, "\xff\xfe\x04\x0e", kNone, LostAs::kLineEnd},
        {"an empty line loses nothing", 0, "", kNone, LostAs::kLineEnd},
    };
    for (const LostRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t at = FirstLostByte(row.pass, row.line);
        EXPECT_EQ(at, row.at);
        if (at != kNone) {
            EXPECT_TRUE(PassCanLoseBytes(row.pass));
            EXPECT_EQ(LostByteMeaning(row.pass, static_cast<std::uint8_t>(row.line[at])), row.as);
        }
    }
}

// The scanner names the line of the first lost byte as the writers count lines, wherever
// the text is cut into chunks: a CR LF across a cut, a line longer than any chunk.
TEST(LostBytes, ScannerFindsTheLineWhereverTheChunksAreCut) {
    struct ScanRow {
        const char* what;
        std::string text;
        std::uint64_t line;  // 0: nothing lost
        std::uint8_t byte;
    };
    const ScanRow rows[] = {
        {"line ends of every kind before the find", "a\r\nb\nc\rd\x03", 4, 3},
        {"an empty line counts", "a\n\n\x03", 3, 3},
        {"a long line before the find", std::string(300, 'x') + "\ny\x03", 2, 3},
        {"the find inside a long line", std::string(300, 'x') + "\x03", 1, 3},
        {"nothing lost", "a\r\nb\n", 0, 0},
    };
    for (const ScanRow& row : rows) {
        for (std::size_t cut = 0; cut <= row.text.size(); ++cut) {
            SCOPED_TRACE(std::string(row.what) + ", cut at " + std::to_string(cut));
            LostByteFinder finder(0);
            LostByteScanner scan(finder);
            scan.Write(std::string_view(row.text).substr(0, cut));
            scan.Write(std::string_view(row.text).substr(cut));
            scan.Finish();
            if (row.line == 0) {
                EXPECT_FALSE(finder.found());
                continue;
            }
            ASSERT_TRUE(finder.found());
            EXPECT_EQ(finder.found()->line, row.line);
            EXPECT_EQ(finder.found()->byte, row.byte);
        }
    }
}

}  // namespace
}  // namespace vorn::armour
