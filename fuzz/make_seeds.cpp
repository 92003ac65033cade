// Writes the seed corpora of the fuzz targets: real blocks, whole and damaged in the
// ways mail and editors damage them, and the payload streams inside them.
//   make_seeds <folder>   writes <folder>/<target>/<name>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "armour.h"

namespace {

using namespace vorn::armour;
using Lines = std::vector<std::string>;

constexpr const char* kKey = "swordfish";
constexpr const char* kStamp = "24/05/2024 - 10:00:00";

// Set once from the command line in main before the first Save; every seed goes under it.
std::filesystem::path root;

// Makes the target's folder as needed and writes the bytes unchanged; if the file cannot be
// written, the program stops with status 1 rather than leave a corpus with a seed missing.
void Save(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::filesystem::path dir = root / target;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out << bytes;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

// Markers seeded with 42 make every run write the same bytes, so the corpus stays the same from
// run to run.
std::string Block(const Lines& text, const std::string& key = kKey, const char* eol = "\n") {
    RandomMarkers markers(42);
    return Encrypt(text, key, kStamp, markers, eol);
}

// Cuts the text with the codec's own line splitter, so the damage below is done to the same lines
// a reader would see.
Lines Split(const std::string& text) {
    Lines lines;
    LinesSink sink(lines);
    LineSplitter splitter(sink);
    splitter.Write(text);
    splitter.Finish();
    return lines;
}

// Every line, the last too, gets a line feed, so a damaged block always ends with one and uses
// line feeds throughout.
std::string Join(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) out.append(line).push_back('\n');
    return out;
}

std::string Damaged(const std::string& block, const std::function<void(Lines&)>& change) {
    Lines lines = Split(block);
    change(lines);
    return Join(lines);
}

// The payload bytes alone, as the writer emits them: the head, then each line, then the close,
// with no header, code lines or trailer around them.
std::string Stream(const Lines& text, const std::string& key) {
    std::string bytes;
    StringSink sink(bytes);
    PayloadWriter writer(PassValue(key), sink);
    writer.WriteHead(kPayloadLabel, kStamp);
    for (const std::string& line : text) writer.WriteLine(line);
    writer.Close();
    return bytes;
}

// Pass value, little-endian, then the size of the writes.
std::string PayloadSeed(const std::string& key, char piece, const std::string& stream) {
    // Byte 2 sets the write size in the payload reader target, where 0 stands for 65536 bytes, so
    // a short stream goes in one write.
    const std::uint16_t pass = PassValue(key);
    return std::string{static_cast<char>(pass & 0xFF), static_cast<char>(pass >> 8), piece} +
           stream;
}

std::string RoundTripSeed(const std::string& key, const std::string& text) {
    // The first byte is the key length; the eight fixed bytes become the marker seed. On a
    // little-endian machine its low byte is 0x01, so the seed is odd and the round-trip target
    // uses CRLF line ends.
    return static_cast<char>(key.size()) + key + std::string("\x01\x02\x03\x04\x05\x06\x07\x08") +
           text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    root = argv[1];

    // Covers an empty line, two- and three-byte UTF-8, a tab, control bytes and 0xFF 0x80, which
    // are not UTF-8.
    const Lines letter = {"Dear Ann,", "", "the key is under the mat, caf\xC3\xA9 at 5?",
                          "\tBob \xE2\x82\xAC", "\x01\x7F\xFF\x80"};
    const std::string block = Block(letter);
    const std::string long_line(300, 'x');

    const std::vector<std::pair<std::string, std::string>> blocks = {
        {"letter", block},
        {"letter-crlf", Block(letter, kKey, "\r\n")},
        {"empty-text", Block({})},
        {"multiple-of-30", Block({"0123456789"})},
        {"long-line", Block({long_line})},
        {"wrong-key", Block(letter, "other")},
        {"empty-key", Block(letter, "")},
        {"in-other-text", "Hello,\n\n" + block + "Bob\n--end.\n"},
        {"two-blocks", block + Block({"second"})},
        {"header-and-trailer", "VORN start--\n--end.\n"},
        {"header-lower-case", "vorn start--\n" + block.substr(13)},
        {"wrapped-7", Damaged(block,
                              [](Lines& l) {
                                  Lines out = {l.front()};
                                  // Index 0 is the header and the last line the trailer; only the
                                  // lines between them are cut.
                                  for (std::size_t i = 1; i + 1 < l.size(); ++i) {
                                      for (std::size_t at = 0; at < l[i].size(); at += 7) {
                                          // A code line of 60 characters becomes eight pieces of 7
                                          // and one of 4.
                                          out.push_back(l[i].substr(at, 7));
                                      }
                                  }
                                  out.push_back(l.back());
                                  l = out;
                              })},
        {"joined", Damaged(block,
                           [](Lines& l) {
                               // The first two code lines become one line, as when a line break is
                               // lost.
                               l[1] += l[2];
                               l.erase(l.begin() + 2);
                           })},
        {"blank-lines", Damaged(block,
                                [](Lines& l) {
                                    // Two empty lines go in after the first code line.
                                    l.insert(l.begin() + 2, {"", ""});
                                })},
        {"trailing-blanks", Damaged(block, [](Lines& l) { l[2] += "  "; })},
        {"deleted-character", Damaged(block, [](Lines& l) { l[2].erase(31, 1); })},
        {"inserted-character", Damaged(block, [](Lines& l) { l[2].insert(31, "x"); })},
        {"changed-character", Damaged(block, [](Lines& l) { l[2][30] = '~'; })},
        {"no-trailer", Damaged(block, [](Lines& l) { l.pop_back(); })},
        {"trailer-capitals", Damaged(block, [](Lines& l) { l.back() = "--END."; })},
        {"trailer-above", Damaged(block,
                                  [](Lines& l) {
                                      // The trailer is moved to the top, above the header.
                                      l.pop_back();
                                      l.insert(l.begin(), "--end.");
                                  })},
        {"cut-in-text", Damaged(block, [](Lines& l) { l.erase(l.begin() + 4, l.end() - 1); })},
        {"label-only", Damaged(block, [](Lines& l) { l.erase(l.begin() + 2, l.end() - 1); })},
        {"quoted", Damaged(block,
                           [](Lines& l) {
                               for (std::string& line : l)
                                   line = (line.empty() ? ">" : "> ") + line;
                           })},
        {"html-escaped", Damaged(block,
                                 [](Lines& l) {
                                     for (std::string& line : l) {
                                         // The search goes on from the '&' just put in, which is
                                         // not '<', so each replacement is passed over.
                                         for (std::size_t at = line.find('<');
                                              at != std::string::npos; at = line.find('<', at))
                                             line.replace(at, 1, "&lt;");
                                     }
                                 })},
        {"draft-above",
         Damaged(block, [](Lines& l) { l.insert(l.begin(), l.begin(), l.begin() + 4); })},
    };
    for (const auto& [name, text] : blocks) {
        Save("block_reader", name, text);
        Save("decrypt", name, text);
        // The first byte picks the key: 0 the one the blocks are made with, 1 the empty key.
        Save("recover", name, std::string(1, name == "empty-key" ? '\x01' : '\x00') + text);
    }

    const std::string stream = Stream(letter, kKey);
    Save("payload_reader", "letter", PayloadSeed(kKey, 0, stream));
    // Writes of 3, then 6, 9, 5, 8, 4 and 7 bytes, from n % 7 + 3, then the same cycle again.
    Save("payload_reader", "letter-odd-writes", PayloadSeed(kKey, 3, stream));
    Save("payload_reader", "empty-text", PayloadSeed(kKey, 0, Stream({}, kKey)));
    Save("payload_reader", "wrong-key", PayloadSeed("other", 0, stream));
    Save("payload_reader", "pass-0",
         PayloadSeed("", 1,
                     Stream({"a\rb\x03"
                             "c",
                             "d"},
                            "")));
    // The first 40 bytes are 20 two-byte words, so the stream breaks off in its head.
    Save("payload_reader", "cut-in-stamp", PayloadSeed(kKey, 0, stream.substr(0, 40)));
    Save("payload_reader", "long-line", PayloadSeed(kKey, 0, Stream({long_line}, kKey)));

    Save("round_trip", "letter", RoundTripSeed(kKey, Join(letter)));
    Save("round_trip", "empty-key",
         RoundTripSeed("",
                       "a\rb\x03"
                       "c\nd\n"));
    Save("round_trip", "long-lines",
         RoundTripSeed("k", long_line + "\n" + std::string(150, '\xC3') + "\n"));
    std::string utf8;
    // 100 three-byte characters make one line of 300 bytes.
    for (int i = 0; i < 100; ++i) utf8 += "\xE2\x82\xAC";
    Save("round_trip", "utf8-long-line", RoundTripSeed("key", utf8));
    return 0;
}
