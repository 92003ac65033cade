// The whole-buffer calls: Encrypt and Decrypt, and what comes back when a payload ends
// early, is given views without data, or carries random lines.
#include "armour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vorn::armour {
namespace {

using testing::BlockOf;
using testing::Expected;
using testing::FixedMarkers;
using testing::ForEachIsa;
using testing::kStamp;
using testing::SplitLines;
using Lines = std::vector<std::string>;

// Payloads that end early: the outcome says how far the key check came, and a stream
// cut inside its text lines gives the lines up to the cut.
TEST(Decrypt, PayloadsThatEndEarly) {
    const Lines text = {"abcdefghijklmn", "opqrstuvwxyzAB", "CDEFGHIJKLMNOP", "QRSTUVWXYZabcd"};
    const Lines block = BlockOf(text, "key");
    const auto keep = [&](std::size_t code_lines) {
        Lines out(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(code_lines) + 1);
        out.emplace_back("--end.");
        return out;
    };

    // Header followed directly by the trailer.
    Decrypted back = Decrypt(keep(0), "key");
    EXPECT_EQ(back.status, Status::kNoKeyCheck);
    EXPECT_TRUE(back.lines.empty());

    // Only the first code line: 15 words, the label read but not the stamp.
    back = Decrypt(keep(1), "key");
    EXPECT_EQ(back.status, Status::kRanOut);
    EXPECT_EQ(back.lines, Lines{std::string(kPayloadLabel)});

    // The same with a wrong key: the key check comes first.
    EXPECT_EQ(Decrypt(keep(1), "other").status, Status::kWrongKey);

    // Five code lines: 150 bytes. The head is 66 bytes and each text line 15 words (30
    // bytes), so two lines are whole and 12 characters of the third made it. The end
    // word is missing, so this is not the message: it comes back with losses, marked
    // where it was cut.
    back = Decrypt(keep(5), "key");
    EXPECT_EQ(back.status, Status::kPartial);
    EXPECT_EQ(back.lines, (Lines{std::string(kPayloadLabel), StampField(kStamp), text[0], text[1],
                                 text[2].substr(0, 12) + "\xEF\xBF\xBD"}));
    EXPECT_EQ(back.repairs.lost, 1u);
    EXPECT_EQ(back.repairs.lost_lines, std::vector<std::size_t>{4});
}

// Views without a data pointer go through every writer and reader as empty text.
TEST(Decrypt, ViewsWithoutDataAreEmpty) {
    ForEachIsa([&] {
        std::string block;
        StringSink out(block);
        FixedMarkers markers(4);
        BlockWriter block_writer(out, markers, "\n");
        block_writer.Write(std::string_view());
        PayloadWriter payload(0, block_writer);
        payload.WriteHead(std::string_view(), std::string_view());
        payload.WriteLine(std::string_view());
        payload.Close();
        block_writer.Write(std::string_view());
        block_writer.Close();

        Lines lines;
        LinesSink sink(lines);
        PayloadReader reader(0, sink);
        reader.Write(std::string_view());
        BlockReader block_reader(reader);
        block_reader.AddLine(std::string_view());
        for (const std::string& line : SplitLines(block)) {
            block_reader.AddLine(line);
            block_reader.AddLine(std::string_view());
        }
        ASSERT_EQ(block_reader.Finish(), Status::kOk);
        reader.Write(std::string_view());
        ASSERT_EQ(reader.Finish(), Status::kOk);
        EXPECT_EQ(lines, (Lines{"", std::string(19, ' '), "", ""}));
    });
}

// Random lines of any bytes, any lengths, under random keys, through the whole chain.
TEST(Decrypt, RandomTextsRoundTrip) {
    ForEachIsa([&] {
        std::mt19937_64 random(20240524);
        const auto below = [&random](std::size_t n) {
            return static_cast<std::size_t>(random() % n);
        };
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE(round);
            Lines text(below(12));
            for (std::string& line : text) {
                const std::size_t length = below(4) == 0 ? below(700) : below(40);
                const bool ascii = below(3) == 0;
                for (std::size_t i = 0; i < length; ++i) {
                    line.push_back(static_cast<char>(ascii ? 32 + below(95) : below(256)));
                }
            }
            // Printable keys of 1 to 55 characters keep the pass value above 13, so every
            // byte value comes back.
            std::string key(1 + below(55), ' ');
            for (char& c : key) c = static_cast<char>(33 + below(94));
            const std::string eol = below(2) == 0 ? "\n" : "\r\n";
            RandomMarkers markers(random());
            const std::string block = Encrypt(text, key, kStamp, markers, eol);

            Lines expected;
            for (const std::string& line : text) {
                const Lines pieces = model::ReferencePieces(line);
                expected.insert(expected.end(), pieces.begin(), pieces.end());
            }
            const Decrypted back = Decrypt(SplitLines("Subject: x\n" + block + "-- \nBob\n"), key);
            ASSERT_EQ(back.status, Status::kOk);
            ASSERT_EQ(back.lines, Expected(expected));
        }
    });
}

}  // namespace
}  // namespace vorn::armour
