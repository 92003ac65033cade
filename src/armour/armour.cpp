/*
 * Encrypts lines of text into an armoured block and back, in two layers chained through sinks.
 * PayloadWriter turns a head and the text lines into little-endian 16-bit words, each byte offset
 * by a pass value summed from the key. BlockWriter encodes every payload byte as a value character
 * and a random marker from its range's band, wrapped into code lines between header and trailer
 * lines. On the way back, BlockReader finds the block and decodes pairs, and PayloadReader checks
 * the key and rebuilds the lines.
 */
#include "armour.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vorn::armour {
namespace {

// Writers hand their buffer on once it holds this much.
constexpr std::size_t kChunk = 64 * 1024;

// One row of kRanges: the bytes from first up to the next row's first share a shift and a band of
// marker characters.
struct Range {
    int first;       // first byte of the range
    int shift;       // value character = byte + shift (mod 256)
    int band_start;  // first marker character of the range's band
};

constexpr std::array<Range, 6> kRanges = {{
    {0, 100, 33},
    {27, 50, 48},
    {32, 0, 63},
    {127, -50, 78},
    {132, -100, 93},
    {227, -150, 108},
}};

// Walks down from the last row to the first whose start is at most byte; kRanges[0] starts at 0,
// so the walk always stops. Byte 30 ends on the row starting at 27.
constexpr const Range& RangeOf(int byte) {
    std::size_t i = kRanges.size() - 1;
    while (kRanges[i].first > byte) --i;
    return kRanges[i];
}

// Per byte: the value character in the low half, the band's first marker in the high
// half, so a pair is one addition away: entry + (choice << 8).
constexpr std::array<std::uint16_t, 256> MakeEncodeTable() {
    std::array<std::uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const Range& r = RangeOf(b);
        // Byte 30 with shift 50 gives value character 80; adding 256 keeps negative shifts in
        // range before the mask.
        const int value = (b + r.shift + 256) & 0xFF;
        table[b] = static_cast<std::uint16_t>(value | (r.band_start << 8));
    }
    return table;
}

// Per marker character: what to add to the value character.
constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (const Range& r : kRanges) {
        // Every marker the writer can pick in a band maps to the same correction, the shift
        // undone. For the row starting at 27 that is 206, and 80 + 206 = 286 wraps to byte 30.
        for (unsigned c = 0; c < kMarkerChoices; ++c) {
            table[r.band_start + c] = static_cast<std::uint8_t>((256 - r.shift) & 0xFF);
        }
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kEncode = MakeEncodeTable();
constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

inline std::uint8_t Decode(unsigned char value, unsigned char marker) {
    return static_cast<std::uint8_t>(value + kDecode[marker]);
}

bool EqualsIgnoringCase(std::string_view line, std::string_view expected) {
    if (line.size() != expected.size()) return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(line[i]);
        unsigned char b = static_cast<unsigned char>(expected[i]);
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// Length of the UTF-8 sequence that starts at `s[i]`, or 0 when none does.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // 0xC0, 0xC1, a lone continuation byte and bytes from 0xF5 up never start a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    }
    return len;
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character, when it
// is valid UTF-8; other bytes are cut at `limit`.
std::size_t CutLength(std::string_view text, std::size_t limit, bool utf8) {
    if (text.size() <= limit) return text.size();
    if (!utf8) return limit;
    // Steps back until text[cut] is no continuation byte, so the cut falls before a lead byte.
    // With limit 4 and a three-byte character at bytes 2 to 4, the cut ends at 2.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

// ---------------------------------------------------------------------------

std::uint16_t PassValue(std::string_view key) noexcept {
    // The byte sum, kept to its low 16 bits; key "ab" gives 97 + 98 = 195.
    std::uint32_t sum = 0;
    for (unsigned char c : key) sum += c;
    return static_cast<std::uint16_t>(sum);
}

Pair EncodePair(std::uint8_t byte, unsigned choice) noexcept {
    const std::uint16_t entry = kEncode[byte];
    // The entry's high byte is the band's first marker; the choice, taken mod 15, picks a marker
    // within the band.
    return {static_cast<char>(entry & 0xFF), static_cast<char>((entry >> 8) + choice % 15)};
}

std::uint8_t DecodePair(char value, char marker) noexcept {
    return Decode(static_cast<unsigned char>(value), static_cast<unsigned char>(marker));
}

std::string_view StatusMessage(Status status) noexcept {
    switch (status) {
        case Status::kOk:
            return "Message decrypted.";
        case Status::kNoBlock:
            return "No encrypted message found.\n\nAborting process...";
        case Status::kIncomplete:
            return "Encrypted message is not complete\n\nor damadged. Please try again.";
        case Status::kWrongKey:
            return " Access denied!\n\n Wrong decryption key entered.";
        case Status::kRanOut:
        case Status::kNoKeyCheck:
            return "Read beyond end of file";
    }
    return {};
}

// ---------------------------------------------------------------------------

RandomMarkers RandomMarkers::FromClock() noexcept {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // splitmix64 spreads the clock's few changing bits over the whole state.
    std::uint64_t z = static_cast<std::uint64_t>(now) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return RandomMarkers(z ^ (z >> 31));
}

std::uint64_t RandomMarkers::Next() noexcept {
    __extension__ using Wide = unsigned __int128;
    state_ += 0xA0761D6478BD642FULL;
    // Multiplies the advanced state by a masked copy of itself into 128 bits and folds the high
    // half onto the low half.
    const Wide m = static_cast<Wide>(state_) * (state_ ^ 0xE7037ED1A0B428DBULL);
    return static_cast<std::uint64_t>(m >> 64) ^ static_cast<std::uint64_t>(m);
}

void RandomMarkers::Fill(std::uint8_t* out, std::size_t count) {
    // Four choices per step, each from 16 random bits scaled to 0..14; the scaling
    // favours no choice by more than 1 in 65536.
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t x = Next();
        for (int k = 0; k < 4; ++k) {
            // Each 16-bit slice x gives (x * 15) >> 16, in 0..14: x = 4369 gives 0, x = 65535
            // gives 14.
            out[i + k] = static_cast<std::uint8_t>((((x >> (16 * k)) & 0xFFFF) * 15) >> 16);
        }
    }
    // A tail of one to three choices takes one more draw and uses its lowest slices.
    if (i < count) {
        const std::uint64_t x = Next();
        for (int k = 0; i < count; ++i, ++k) {
            out[i] = static_cast<std::uint8_t>((((x >> (16 * k)) & 0xFFFF) * 15) >> 16);
        }
    }
}

// ---------------------------------------------------------------------------

bool IsValidUtf8(std::string_view bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Skip ASCII eight bytes at a time.
        if (i + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // With no high bit set in the word, all eight bytes are ASCII; otherwise only the one
            // sequence at i is checked.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t len = Utf8SequenceLength(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Lines up to kMaxLineBytes come back whole. An empty line gives 0, which WriteLine still writes
// as one empty piece.
std::size_t FirstPieceLength(std::string_view line, bool utf8) noexcept {
    const std::size_t cut = CutLength(line, kMaxLineBytes, utf8);
    // A valid line always has a boundary within the first four bytes.
    return cut == 0 ? std::min(line.size(), kMaxLineBytes) : cut;
}

std::string StampField(std::string_view stamp_text) {
    // The field is cut without splitting a UTF-8 character, then padded with spaces to exactly
    // kStampLength bytes, the count PayloadReader reads before its text stage.
    std::string field(stamp_text.substr(
        0, CutLength(stamp_text, kStampLength, IsValidUtf8(stamp_text))));
    field.resize(kStampLength, ' ');
    return field;
}

void LineSplitter::Write(std::string_view chunk) {
    std::size_t start = 0;
    // A CR that ended the previous chunk swallows an LF that starts this one, so a CR LF split
    // between chunks is one line break.
    if (after_cr_ && !chunk.empty()) {
        after_cr_ = false;
        if (chunk[0] == '\n') start = 1;
    }
    for (std::size_t i = start; i < chunk.size(); ++i) {
        const char c = chunk[i];
        if (c != '\n' && c != '\r') continue;
        // A line wholly inside this chunk goes out as a view without a copy; otherwise it is
        // finished onto the bytes carried over from earlier chunks.
        if (partial_.empty()) {
            out_.Line(chunk.substr(start, i - start));
        } else {
            partial_.append(chunk, start, i - start);
            out_.Line(partial_);
            partial_.clear();
        }
        if (c == '\r') {
            if (i + 1 == chunk.size()) {
                after_cr_ = true;
            } else if (chunk[i + 1] == '\n') {
                ++i;
            }
        }
        start = i + 1;
    }
    partial_.append(chunk, start, chunk.size() - start);
}

void LineSplitter::Finish() {
    // A last line without a break still goes out; input that ends in a break adds no empty line.
    if (!partial_.empty()) out_.Line(partial_);
    partial_.clear();
    after_cr_ = false;
}

// ---------------------------------------------------------------------------

PayloadWriter::PayloadWriter(std::uint16_t pass, ByteSink& out) : pass_(pass), out_(out) {
    // Leaves room for a full chunk plus one more line piece before FlushIfFull empties the buffer.
    buffer_.reserve(kChunk + 2 * kMaxLineBytes + 64);
}

void PayloadWriter::PutWord(std::uint16_t word) {
    buffer_.push_back(static_cast<char>(word & 0xFF));
    buffer_.push_back(static_cast<char>(word >> 8));
}

void PayloadWriter::PutChars(std::string_view chars) {
    const std::size_t at = buffer_.size();
    buffer_.resize(at + 2 * chars.size());
    char* out = buffer_.data() + at;
    for (unsigned char c : chars) {
        // Byte 65 with pass 195 gives word 260, written low byte first as 04 01.
        const auto word = static_cast<std::uint16_t>(c + pass_);
        *out++ = static_cast<char>(word & 0xFF);
        *out++ = static_cast<char>(word >> 8);
    }
}

void PayloadWriter::FlushIfFull() {
    if (buffer_.size() >= kChunk) {
        out_.Write(buffer_);
        buffer_.clear();
    }
}

void PayloadWriter::WriteHead(std::string_view label, std::string_view stamp_text) {
    // The head's order is what PayloadReader's stages expect: a lead word, pass + 16 as the key
    // check, the label in pieces, pass + 255 as separator, then the stamp field.
    PutWord(static_cast<std::uint16_t>(pass_ + 3));
    PutWord(static_cast<std::uint16_t>(pass_ + 16));
    for (std::size_t i = 0; i < label.size(); i += kMaxLineBytes) {
        PutChars(label.substr(i, kMaxLineBytes));
        FlushIfFull();
    }
    PutWord(static_cast<std::uint16_t>(pass_ + 255));
    PutChars(StampField(stamp_text));
    FlushIfFull();
}

void PayloadWriter::WriteLine(std::string_view line) {
    // Validity only matters for lines long enough to be split, so shorter lines skip the scan.
    const bool utf8 = line.size() > kMaxLineBytes && IsValidUtf8(line);
    // A long line goes out as several pieces, each followed by kLineEndWord, so it decodes as
    // several lines.
    do {
        const std::size_t n = FirstPieceLength(line, utf8);
        PutChars(line.substr(0, n));
        PutWord(kLineEndWord);
        FlushIfFull();
        line.remove_prefix(n);
    } while (!line.empty());
}

void PayloadWriter::Close() {
    // The end word closes the text stage, and everything still buffered goes on to the block
    // writer.
    PutWord(kEndWord);
    out_.Write(buffer_);
    buffer_.clear();
}

// ---------------------------------------------------------------------------

BlockWriter::BlockWriter(ByteSink& out, MarkerSource& markers, std::string_view eol)
    : out_(out), markers_(markers), eol_(eol) {
    buffer_.reserve(kChunk + 256);
    buffer_.append(kHeaderLine).append(eol_);
}

void BlockWriter::Flush() {
    out_.Write(buffer_);
    buffer_.clear();
}

void BlockWriter::Write(std::string_view bytes) {
    constexpr std::size_t kStep = 1024;  // bytes encoded per marker draw
    std::uint8_t choices[kStep];
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const std::size_t n = std::min(left, kStep);
        markers_.Fill(choices, n);
        // Room for n pairs and a line end per 30 of them.
        const std::size_t at = buffer_.size();
        // Worst case for this step: two characters a pair plus room for line ends. The buffer is
        // cut back below to what was written.
        buffer_.resize(at + 2 * n + (n / kPairsPerLine + 1) * eol_.size());
        char* out = buffer_.data() + at;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t entry = kEncode[in[i]];
            *out++ = static_cast<char>(entry & 0xFF);
            *out++ = static_cast<char>((entry >> 8) + choices[i]);
            // The pair count carries across calls, so code lines stay kPairsPerLine pairs long
            // whatever the write sizes.
            if (++pairs_in_line_ == kPairsPerLine) {
                std::memcpy(out, eol_.data(), eol_.size());
                out += eol_.size();
                pairs_in_line_ = 0;
            }
        }
        buffer_.resize(static_cast<std::size_t>(out - buffer_.data()));
        if (buffer_.size() >= kChunk) Flush();
        in += n;
        left -= n;
    }
}

void BlockWriter::Close() {
    // If the last code line has just broken, this adds an empty line, which BlockReader skips.
    buffer_.append(eol_);  // ends the last code line, which may be empty
    buffer_.append(kTrailerLine).append(eol_);
    Flush();
    pairs_in_line_ = 0;
}

// ---------------------------------------------------------------------------

void BlockReader::AddLine(std::string_view line) {
    switch (state_) {
        case State::kSeekHeader:
            // Lines before the header are ignored, and the header matches in any letter case.
            if (EqualsIgnoringCase(line, kHeaderLine)) state_ = State::kInBlock;
            return;
        case State::kDone:
            return;
        case State::kInBlock:
            break;
    }
    if (line == kTrailerLine) {
        state_ = State::kDone;
        return;
    }
    if (line.empty()) return;

    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    std::size_t n = line.size();
    char decoded[2048];
    std::size_t k = 0;
    // A value character left over from an odd-length line pairs with this line's first character.
    if (pending_ >= 0) {
        decoded[k++] = static_cast<char>(Decode(static_cast<unsigned char>(pending_), in[0]));
        pending_ = -1;
        ++in;
        --n;
    }
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        decoded[k++] = static_cast<char>(Decode(in[i], in[i + 1]));
        // A full local buffer is handed on at once, so a line of any length fits.
        if (k == sizeof decoded) {
            out_.Write(std::string_view(decoded, k));
            bytes_ += k;
            k = 0;
        }
    }
    if (n % 2 == 1) pending_ = in[n - 1];
    if (k > 0) {
        out_.Write(std::string_view(decoded, k));
        bytes_ += k;
    }
}

Status BlockReader::Finish() {
    switch (state_) {
        case State::kSeekHeader:
            return Status::kNoBlock;
        case State::kInBlock:
            return Status::kIncomplete;
        case State::kDone:
            break;
    }
    // An odd byte total leaves the payload reader holding a low byte; a space completes that last
    // word.
    if (bytes_ % 2 == 1) {
        out_.Write(" ");
        ++bytes_;
    }
    return Status::kOk;
}

// ---------------------------------------------------------------------------

void PayloadReader::Word(std::uint16_t word) {
    ++words_;
    const auto diff = static_cast<std::uint16_t>(word - pass_);
    switch (stage_) {
        // The first word is skipped unchecked. The second, less the pass, must be 16, or the key
        // is wrong and every later word is ignored.
        case Stage::kLead:
            stage_ = Stage::kKeyCheck;
            return;
        case Stage::kKeyCheck:
            stage_ = diff == 16 ? Stage::kLabel : Stage::kWrongKey;
            return;
        case Stage::kLabel:
            // pass + 255 ends the label, which goes out as the first line.
            if (diff == 255) {
                out_.Line(line_);
                line_.clear();
                stage_ = Stage::kStamp;
            } else {
                line_.push_back(static_cast<char>(diff & 0xFF));
            }
            return;
        case Stage::kStamp:
            line_.push_back(static_cast<char>(diff & 0xFF));
            if (line_.size() == kStampLength) {
                out_.Line(line_);
                line_.clear();
                stage_ = Stage::kText;
            }
            return;
        case Stage::kText:
            if (word == kLineEndWord) {
                out_.Line(line_);
                line_.clear();
            } else if (word == kEndWord) {
                stage_ = Stage::kEnded;
            } else {
                line_.push_back(static_cast<char>(diff & 0xFF));
            }
            return;
        case Stage::kEnded:
        case Stage::kWrongKey:
        case Stage::kFinished:
            return;
    }
}

void PayloadReader::Write(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    if (n == 0 || done()) return;
    // A byte held from the previous write is the low half of a word whose high half starts this
    // one.
    if (low_byte_ >= 0) {
        Word(static_cast<std::uint16_t>(low_byte_ | (in[0] << 8)));
        low_byte_ = -1;
        ++in;
        --n;
    }
    std::size_t i = 0;
    // The text stage is where nearly all words go; keep it a tight loop.
    while (i + 1 < n && !done()) {
        // This is Word's text case, inlined. The low byte alone gives the character, since (word -
        // pass) mod 256 equals (low - pass) mod 256.
        if (stage_ == Stage::kText) {
            for (; i + 1 < n; i += 2) {
                const auto word = static_cast<std::uint16_t>(in[i] | (in[i + 1] << 8));
                ++words_;
                if (word == kLineEndWord) {
                    out_.Line(line_);
                    line_.clear();
                } else if (word == kEndWord) {
                    stage_ = Stage::kEnded;
                    i += 2;
                    break;
                } else {
                    line_.push_back(static_cast<char>((in[i] - pass_) & 0xFF));
                }
            }
        } else {
            Word(static_cast<std::uint16_t>(in[i] | (in[i + 1] << 8)));
            i += 2;
        }
    }
    if (i < n && !done()) low_byte_ = in[i];
}

Status PayloadReader::Finish() {
    switch (stage_) {
        case Stage::kLead:
        case Stage::kKeyCheck:
            return Status::kNoKeyCheck;
        case Stage::kWrongKey:
            return Status::kWrongKey;
        case Stage::kLabel:
        case Stage::kStamp:
            return Status::kRanOut;
        case Stage::kText:
        case Stage::kEnded:
            // The line after the last kLineEndWord goes out too; for a payload from PayloadWriter
            // it is empty.
            out_.Line(line_);
            line_.clear();
            stage_ = Stage::kFinished;
            return Status::kOk;
        case Stage::kFinished:
            return Status::kOk;
    }
    return Status::kOk;
}

// ---------------------------------------------------------------------------

std::string Encrypt(const std::vector<std::string>& lines, std::string_view key,
                    std::string_view stamp_text, MarkerSource& markers, std::string_view eol,
                    std::string_view label) {
    std::string block;
    StringSink sink(block);
    // Payload bytes flow into BlockWriter and then into block. The payload must close before the
    // block, or the trailer would come before the payload's last buffered bytes.
    BlockWriter block_writer(sink, markers, eol);
    PayloadWriter payload(PassValue(key), block_writer);
    payload.WriteHead(label, stamp_text);
    for (const std::string& line : lines) payload.WriteLine(line);
    payload.Close();
    block_writer.Close();
    return block;
}

Decrypted Decrypt(const std::vector<std::string>& lines, std::string_view key) {
    Decrypted result;
    LinesSink sink(result.lines);
    PayloadReader payload(PassValue(key), sink);
    // Lines feed BlockReader, whose decoded bytes feed PayloadReader, which fills result.lines;
    // lines after the trailer are never read.
    BlockReader block(payload);
    for (const std::string& line : lines) {
        block.AddLine(line);
        if (block.done()) break;
    }
    // The payload is finished only when the block was complete, so a missing or cut block reports
    // its own status.
    result.status = block.Finish();
    if (result.status == Status::kOk) result.status = payload.Finish();
    // Running out inside the head keeps what was decoded; every other failure returns no lines.
    if (result.status != Status::kOk && result.status != Status::kRanOut) result.lines.clear();
    return result;
}

}  // namespace vorn::armour
