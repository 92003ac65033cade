// TextWriter and BlockTextReader: text in chunks straight into a payload writer or a
// block reader. Each must give exactly what splitting the text into lines and handing
// the lines over one at a time gives, wherever the chunks are cut.
#include "armour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorn::armour {
namespace {

using testing::Expected;
using testing::FixedMarkers;
using testing::ForEachIsa;
using testing::kStamp;
using testing::Repeat;
using testing::SplitLines;
using Lines = std::vector<std::string>;

// Line by line: LineSplitter, then WriteLine for each line.
std::string StreamOfLines(std::string_view text) {
    std::string bytes;
    StringSink sink(bytes);
    PayloadWriter writer(PassValue("key"), sink);
    writer.WriteHead(kPayloadLabel, "stamp");
    for (const std::string& line : SplitLines(text)) writer.WriteLine(line);
    writer.Close();
    return bytes;
}

std::string StreamOfChunks(const std::vector<std::string_view>& chunks) {
    std::string bytes;
    StringSink sink(bytes);
    PayloadWriter writer(PassValue("key"), sink);
    writer.WriteHead(kPayloadLabel, "stamp");
    TextWriter text(writer);
    for (std::string_view chunk : chunks) text.Write(chunk);
    text.Finish();
    writer.Close();
    return bytes;
}

struct TextRow {
    const char* source;
    std::string text;
};

// Texts for the writer: every kind of line break, at the ends too, empty lines, lines
// just under, at and over 255 bytes, UTF-8 cut at the limit, bytes that are not UTF-8.
std::vector<TextRow> WriterTexts() {
    return {
        {"empty text", ""},
        {"one line, no break", "abc"},
        {"LF, CR LF and lone CR", "a\nb\r\nc\rd"},
        {"break at the end", "a\nb\n"},
        {"CR LF at the end", "a\r\n"},
        {"lone CR at the end", "a\r"},
        {"empty lines", "\n\n\r\n\r\r\n"},
        {"line of 255 bytes", std::string(255, 'x') + "\n" + "y"},
        {"line of 256 bytes", std::string(256, 'x') + "\nz\n"},
        {"UTF-8 line over the limit", Repeat("\xE2\x82\xAC", 100) + "\n"},
        {"line over the limit that is not UTF-8", std::string(254, 'x') + "\xC3\xA9\xFF\n"},
        {"many short lines", Repeat("short line\n", 40)},
        {"control characters and bytes above 127", std::string("\x01\x00\x7F\xFE\n", 5)},
    };
}

TEST(TextWriter, GivesTheStreamOfTheLinesWhereverTheChunksAreCut) {
    ForEachIsa([&] {
        for (const TextRow& row : WriterTexts()) {
            SCOPED_TRACE(row.source);
            const std::string_view text = row.text;
            const std::string expected = StreamOfLines(text);
            ASSERT_EQ(StreamOfChunks({text}), expected);
            // Every cut into two chunks, and into three for short texts.
            for (std::size_t a = 0; a <= text.size(); ++a) {
                ASSERT_EQ(StreamOfChunks({text.substr(0, a), text.substr(a)}), expected) << a;
                if (text.size() > 40) continue;
                for (std::size_t b = a; b <= text.size(); ++b) {
                    ASSERT_EQ(
                        StreamOfChunks({text.substr(0, a), text.substr(a, b - a), text.substr(b)}),
                        expected)
                        << a << " " << b;
                }
            }
        }
    });
}

std::string Cycle(std::size_t n) {
    std::string text(n, ' ');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// Lines of several MiB without a break, where the segment cut falls on a character
// start, inside 3- and 4-byte characters, and in bytes that are not UTF-8.
std::vector<TextRow> LongTexts() {
    constexpr std::size_t kSegment = kLineSegmentBytes;
    const std::string emoji = Repeat("\xF0\x9F\x98\x80", 300000);
    return {
        {"ASCII, 3 segments and 5 bytes, no final break", Cycle(3 * kSegment + 5)},
        {"3-byte characters: the cut moves back 1 byte",
         Repeat("\xE2\x82\xAC", kSegment / 3 + 100000) + "\nshort\n"},
        {"4-byte character from 2 before the limit: back 2",
         std::string(kSegment - 2, 'e') + emoji + "\r\n"},
        {"4-byte character from 3 before the limit: back 3",
         "x\n" + std::string(kSegment - 3, 'e') + emoji},
        {"continuation bytes only: cut at the limit", std::string(kSegment + 1000, '\x80') + "\nz"},
        {"not UTF-8 as a whole, its first segment is", Cycle(kSegment + 4000) + "\xFF\n"},
        {"exactly one segment, then one more byte",
         std::string(kSegment, 'q') + "\n" + std::string(kSegment + 1, 'r') + "\n"},
    };
}

// A long line is written one segment at a time as soon as the text shows it is longer,
// giving the stream of the plain rule above wherever the chunks are cut, and it comes
// back as its pieces.
TEST(TextWriter, LinesOfSeveralMebibytesAreWrittenInSegments) {
    constexpr std::size_t kSegment = kLineSegmentBytes;
    const std::size_t head = StreamOfLines("").size() - 2;  // all but the end word
    ForEachIsa([&] {
        for (const TextRow& row : LongTexts()) {
            SCOPED_TRACE(row.source);
            const std::string_view text = row.text;
            Lines carried;
            for (const std::string& line : SplitLines(text)) {
                const Lines pieces = model::ReferencePieces(line);
                carried.insert(carried.end(), pieces.begin(), pieces.end());
            }
            const std::string expected =
                testing::PayloadBytes("key", kPayloadLabel, "stamp", carried);
            ASSERT_EQ(StreamOfLines(text), expected);
            ASSERT_EQ(StreamOfChunks({text}), expected);
            for (const std::size_t size : {std::size_t{1} << 20, std::size_t{65537}}) {
                std::vector<std::string_view> chunks;
                for (std::size_t at = 0; at < text.size(); at += size) {
                    chunks.push_back(text.substr(at, size));
                }
                ASSERT_EQ(StreamOfChunks(chunks), expected) << "chunks of " << size;
            }
            for (const std::size_t near : {kSegment, 2 * kSegment}) {
                for (std::size_t a = near - 5; a <= near + 5 && a <= text.size(); ++a) {
                    ASSERT_EQ(StreamOfChunks({text.substr(0, a), text.substr(a)}), expected) << a;
                }
            }
        }
        // The stream is the one the line gave before segments, up to the first segment's
        // end: there a line end word stands where the next piece went on.
        const std::string line = Cycle(3 * kSegment + 5);
        const std::string before = testing::PayloadBytes("key", kPayloadLabel, "stamp",
                                                         model::ReferenceCutPieces(line, true));
        const std::string now = StreamOfChunks({line});
        const std::size_t pieces = model::ReferenceCutPieces(line.substr(0, kSegment), true).size();
        const auto differ = std::mismatch(now.begin(), now.end(), before.begin()).first;
        EXPECT_EQ(static_cast<std::size_t>(differ - now.begin()),
                  head + 2 * (kSegment + pieces - 1));
    });
}

TEST(TextWriter, LinesOfSeveralMebibytesRoundTrip) {
    for (const TextRow& row : LongTexts()) {
        SCOPED_TRACE(row.source);
        const Lines lines = SplitLines(row.text);
        Lines carried;
        for (const std::string& line : lines) {
            const Lines pieces = model::ReferencePieces(line);
            carried.insert(carried.end(), pieces.begin(), pieces.end());
        }
        RandomMarkers markers(3);
        const Decrypted back =
            Decrypt(SplitLines(Encrypt(lines, "key", kStamp, markers, "\n")), "key");
        ASSERT_EQ(back.status, Status::kOk);
        ASSERT_TRUE(back.lines == Expected(carried));
    }
}

struct Read {
    Status status;
    std::string bytes;
    bool operator==(const Read& other) const {
        return status == other.status && bytes == other.bytes;
    }
};

Read ReadLines(std::string_view text) {
    Read read{Status::kNoBlock, {}};
    StringSink sink(read.bytes);
    BlockReader reader(sink);
    for (const std::string& line : SplitLines(text)) reader.AddLine(line);
    read.status = reader.Finish();
    return read;
}

Read ReadChunks(const std::vector<std::string_view>& chunks) {
    Read read{Status::kNoBlock, {}};
    StringSink sink(read.bytes);
    BlockReader reader(sink);
    BlockTextReader text(reader);
    for (std::string_view chunk : chunks) text.Write(chunk);
    text.Finish();
    read.status = reader.Finish();
    return read;
}

std::string BlockText(std::string_view bytes, const char* eol) {
    std::string text;
    StringSink sink(text);
    FixedMarkers markers(9);
    BlockWriter writer(sink, markers, eol);
    writer.Write(bytes);
    writer.Close();
    return text;
}

// Texts for the reader: blocks with LF, CR LF and lone CR, inside other text, damaged,
// split and joined, without a trailer.
struct ReaderRow {
    const char* source;
    std::string text;
    Status status;
};

std::vector<ReaderRow> ReaderTexts() {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(i * 11));
    const std::string lf = BlockText(bytes, "\n");
    const Lines lines = SplitLines(lf);
    std::string damaged, split;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (i == 2) line.erase(17, 1);
        if (i == 4) line += "  ";
        damaged += line + "\n";
        split +=
            i == 3 ? line.substr(0, 21) + "\r\n\r\n" + line.substr(21) + "\n" : lines[i] + "\n";
    }
    std::string joined = lines.front() + "\n";
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) joined += lines[i];
    joined += "\n" + lines.back() + "\n";
    std::string marks = "VORN start--VORN start--\n" + lf;
    marks.insert(marks.find('\n', marks.find('\n') + 1) + 1, "--end.--end.--end.\n");
    return {
        {"block with LF", lf, Status::kOk},
        {"all code lines joined into one", joined, Status::kOk},
        {"long lines that hold the header or the trailer",
         "x" + std::string(kHeaderLine) + "\n" + marks + "--end.--end.--end.\n", Status::kOk},
        {"block with CR LF", BlockText(bytes, "\r\n"), Status::kOk},
        {"block with lone CR", BlockText(bytes, "\r"), Status::kOk},
        {"block inside other text", "Hi,\r\n\r\n" + lf + "--end.\nBob", Status::kOk},
        {"block without a final break", lf.substr(0, lf.size() - 1), Status::kOk},
        {"code line lost a character, another gained blanks", damaged, Status::kOk},
        {"code line split with empty lines between", split, Status::kOk},
        {"trailer cut off", lf.substr(0, lf.size() - 7), Status::kIncomplete},
        {"no block", "VORN start-\n--end.\n", Status::kNoBlock},
        {"header then text", "vorn START--\nq#Sp\nH", Status::kIncomplete},
    };
}

TEST(BlockTextReader, ReadsWhatTheLinesGiveWhereverTheChunksAreCut) {
    ForEachIsa([&] {
        for (const ReaderRow& row : ReaderTexts()) {
            SCOPED_TRACE(row.source);
            const std::string_view text = row.text;
            const Read expected = ReadLines(text);
            ASSERT_EQ(expected.status, row.status);
            ASSERT_TRUE(ReadChunks({text}) == expected);
            for (std::size_t a = 0; a <= text.size(); ++a) {
                ASSERT_TRUE(ReadChunks({text.substr(0, a), text.substr(a)}) == expected) << a;
            }
            // Chunks of one character each.
            std::vector<std::string_view> singles;
            for (std::size_t i = 0; i < text.size(); ++i) singles.push_back(text.substr(i, 1));
            ASSERT_TRUE(ReadChunks(singles) == expected);
        }
    });
}

// A block whose code lines were all joined into one line of several MiB reads the same
// in chunks, though the reader decodes the line as it comes instead of holding it.
TEST(BlockTextReader, ReadsACodeLineOfSeveralMebibytes) {
    RandomMarkers markers(8);
    const Lines block = SplitLines(Encrypt({Cycle(kLineSegmentBytes + 7)}, "k", kStamp, markers));
    std::string text = "Hi,\n" + block.front() + "\n";
    for (std::size_t i = 1; i + 1 < block.size(); ++i) text += block[i];
    text += "\r\n" + block.back() + "\r\nBob\n";
    const Read expected = ReadLines(text);
    ASSERT_EQ(expected.status, Status::kOk);
    ForEachIsa([&] {
        for (const std::size_t size : {std::size_t{1} << 20, std::size_t{65537}, std::size_t{13}}) {
            std::vector<std::string_view> chunks;
            for (std::size_t at = 0; at < text.size(); at += size) {
                chunks.push_back(std::string_view(text).substr(at, size));
            }
            ASSERT_TRUE(ReadChunks(chunks) == expected) << "chunks of " << size;
        }
    });
}

}  // namespace
}  // namespace vorn::armour
