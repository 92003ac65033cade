// The streaming writers and readers of the armour (layer 4 of armour.h, which
// includes this file): a caller chains them through ByteSink and LineSink, so a large
// text never has to sit in memory twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "armour.h"

namespace vorn::armour {

// ---------------------------------------------------------------------------
// Splitting text into lines

namespace detail {

// How `Target` takes the lines of a text; defined beside each type that takes text.
template <typename Target>
class LineTaker;

// Cuts text that comes in chunks into lines at CR LF, LF or a lone CR, across chunk
// boundaries, and hands them to `Target` as its LineTaker says: some lines in bulk, the
// others one at a time. Holds the start of a line whose break has not come yet, as much
// of it as the taker leaves here. A break at the very end adds no empty line; empty
// text has no lines. Its loop is internal (line_scanner.h).
template <typename Target>
class LineScanner {
public:
    explicit LineScanner(Target& target) : target_(target) {}
    LineScanner(const LineScanner&) = delete;
    LineScanner& operator=(const LineScanner&) = delete;

    void Write(std::string_view chunk);
    // Hands over the unfinished last line, if any.
    void Finish();

private:
    using Taker = LineTaker<Target>;
    std::size_t StartOfChunk(std::string_view chunk);
    std::size_t AfterBreak(std::string_view chunk, std::size_t i);
    std::size_t TakeRun(std::string_view chunk, std::size_t scan, std::uint32_t* breaks,
                        std::size_t b, std::size_t count, std::size_t& start, Taker& taker);
    void Keep(std::string_view rest, Taker& taker);
    void End(std::string_view piece, Taker& taker);

    Target& target_;
    std::string held_;      // the start of the current line
    bool passing_ = false;  // the taker takes the current line's pieces as they come
    bool after_cr_ = false;
};

}  // namespace detail

// Splits text into lines and hands each to a line sink.
using LineSplitter = detail::LineScanner<LineSink>;

// ---------------------------------------------------------------------------
// Streaming writers

// Writes the payload stream's bytes: head, lines, end word.
class PayloadWriter {
public:
    PayloadWriter(std::uint16_t pass, ByteSink& out);
    PayloadWriter(const PayloadWriter&) = delete;
    PayloadWriter& operator=(const PayloadWriter&) = delete;

    void WriteHead(std::string_view label, std::string_view stamp_text);
    // Writes one text line as one or more carried lines of at most kMaxLineBytes: cut at
    // the last character boundary that fits when the line (or, past kLineSegmentBytes,
    // its segment) is valid UTF-8, else at kMaxLineBytes.
    void WriteLine(std::string_view line);
    // Writes `count` lines of at most kMaxLineBytes each as WriteLine would write each, in
    // bulk: `run` holds them one after another, each ended by a line feed, line k's at
    // run[ends[k]].
    void WritePlainLines(std::string_view run, const std::uint32_t* ends, std::size_t count);
    // Writes the end word and hands everything still buffered to the sink.
    void Close();

private:
    void PutWord(std::uint16_t word);
    void PutChars(std::string_view chars);
    void FlushIfFull();

    std::uint16_t pass_;
    ByteSink& out_;
    std::unique_ptr<char[]> buffer_;  // grows as needed, up to a little over a chunk
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// Text in chunks straight into a payload writer: split into lines as LineSplitter
// splits it, each line written as PayloadWriter::WriteLine writes it, so the stream is
// the same byte for byte. Runs of plain lines (ended by LF, at most kMaxLineBytes) are
// turned into words in bulk instead of one line at a time. A line is held only up to
// its first kLineSegmentBytes: past that the segment is written at once, so memory stays
// bounded however long a line runs without a break.
using TextWriter = detail::LineScanner<PayloadWriter>;

// Lays bytes out as a block: header line, code lines of 30 pairs, the last code line
// (empty when the count is a multiple of 30), trailer line. Every line ends by `eol`.
class BlockWriter final : public ByteSink {
public:
    BlockWriter(ByteSink& out, MarkerSource& markers, std::string_view eol = "\r\n");
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void Write(std::string_view bytes) override;
    void Close();

private:
    void Flush();
    char* Encode(const unsigned char* in, const std::uint8_t* choices, std::size_t n, char* out);

    ByteSink& out_;
    MarkerSource& markers_;
    std::string eol_;
    std::unique_ptr<char[]> buffer_;  // grows as needed, up to a little over a chunk
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t pairs_in_line_ = 0;
};

// ---------------------------------------------------------------------------
// Streaming readers

// Finds the block among lines and decodes its code lines to bytes. Lines before the
// header and after the trailer are ignored. Every non-empty line in between is decoded
// whole from its first character, and the lone last character of a line of odd length
// pairs with the first character of the next non-empty line (one left at the trailer is
// dropped). So code lines split anywhere or joined decode to the same bytes, and a
// character lost or added shifts the pairing of everything after it.
// Decoded bytes reach the sink in chunks of a few kilobytes; all of them have reached
// it once done() is true or Finish() has returned.
class BlockReader {
public:
    explicit BlockReader(ByteSink& out);
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    void AddLine(std::string_view line);
    // Makes the byte count even with a filler blank when the block was complete.
    [[nodiscard]] Status Finish();
    [[nodiscard]] bool done() const noexcept { return state_ == State::kDone; }
    // Bytes decoded so far.
    [[nodiscard]] std::uint64_t bytes() const noexcept { return bytes_; }

    // For readers that split text themselves. True when a line of exactly one code
    // line's characters would only be decoded, whole and from its first character.
    [[nodiscard]] bool TakesCodeLines() const noexcept {
        return state_ == State::kInBlock && pending_ < 0;
    }
    // Adds `count` lines of exactly 2 * kPairsPerLine characters each as AddLine would,
    // in bulk; line k ends where its break stands, at run[ends[k]]. Only while
    // TakesCodeLines() is true.
    void AddCodeLines(std::string_view run, const std::uint32_t* ends, std::size_t count);
    // Adds the next characters of a line known to be neither the header nor the
    // trailer: decoded inside the block, ignored outside it.
    void AddCodeChars(std::string_view chars);

private:
    enum class State { kSeekHeader, kInBlock, kDone };
    void DecodeChars(std::string_view chars);
    void Flush();

    State state_ = State::kSeekHeader;
    ByteSink& out_;
    std::uint64_t bytes_ = 0;
    int pending_ = -1;  // a lone character waiting for its marker
    std::unique_ptr<char[]> buffer_;
    std::size_t buffered_ = 0;
};

// Text in chunks straight into a block reader: split into lines as LineSplitter splits
// it and each line added as BlockReader::AddLine adds it, with the same outcome byte
// for byte, but runs of lines that are one whole code line each are decoded together
// instead of one call per line. A line longer than the header line is decoded as its
// characters come, so no line is ever held whole, however long.
using BlockTextReader = detail::LineScanner<BlockReader>;

// Reads the payload stream's bytes and hands over its lines: the label line, the
// stamp line, the text lines and the final line. The key check word is tried with
// each of the pass values it was given, in order; the first that fits reads the rest.
class PayloadReader final : public ByteSink {
public:
    PayloadReader(std::uint16_t pass, LineSink& out);
    // The pass values a block made with the key may carry, the likeliest first: that of
    // the key's bytes, and that of the same key in another character set.
    PayloadReader(std::vector<std::uint16_t> passes, LineSink& out);
    void Write(std::string_view bytes) override;
    [[nodiscard]] Status Finish();
    // True once the key check word was read, whether a pass value fitted it or not.
    [[nodiscard]] bool key_checked() const noexcept {
        return stage_ != Stage::kLead && stage_ != Stage::kKeyCheck;
    }
    // The index of the pass value that fitted the key check word; none before it was
    // read, or when none fitted.
    [[nodiscard]] std::optional<std::size_t> fitting_pass() const noexcept { return fitting_; }
    // True once the rest of the stream can no longer change the outcome.
    // Words after the end word are still read: a block made by a correct writer has
    // none, or only more text when a text character equals the end word.
    [[nodiscard]] bool done() const noexcept { return stage_ == Stage::kWrongKey; }
    // True while every word read so far fits its place in the stream: after the key
    // check, each label and stamp word is a byte above the pass value, the label ends
    // with its end word, each text word is a byte above the pass value or a raw line
    // end or end word, and the lead word fits the key check word.
    [[nodiscard]] bool in_shape() const noexcept { return !damaged_; }
    [[nodiscard]] std::uint64_t words() const noexcept { return words_; }

private:
    enum class Stage { kLead, kKeyCheck, kLabel, kStamp, kText, kEnded, kWrongKey, kFinished };
    void Word(std::uint16_t word);

    std::vector<std::uint16_t> passes_;
    std::optional<std::size_t> fitting_;
    std::uint16_t pass_ = 0;  // the one that fitted
    LineSink& out_;
    Stage stage_ = Stage::kLead;
    std::string line_;
    std::uint64_t words_ = 0;
    int low_byte_ = -1;
    std::uint16_t lead_ = 0;
    std::uint16_t last_word_ = 0;  // after the end word: the last word read
    bool damaged_ = false;
};

// Defined, each once, beside the line takers.
extern template class detail::LineScanner<LineSink>;
extern template class detail::LineScanner<PayloadWriter>;
extern template class detail::LineScanner<BlockReader>;

}  // namespace vorn::armour
