#include <algorithm>
#include <cstring>

#include "armour.h"
#include "armour_internal.h"

namespace vorn::armour {

using namespace detail;

namespace {

// Payload bytes encoded per call of the marker source.
constexpr std::size_t kStep = 2048;

// Makes room for `extra` more bytes after the first `size` of `buffer`. Writers start
// small and grow, so a short text never pays for a chunk-sized buffer.
void MakeRoom(std::unique_ptr<char[]>& buffer, std::size_t& capacity, std::size_t size,
              std::size_t extra) {
    if (size + extra <= capacity) return;
    const std::size_t grown = std::max({size + extra, 2 * capacity, std::size_t{1024}});
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (size > 0) std::memcpy(bigger.get(), buffer.get(), size);
    buffer = std::move(bigger);
    capacity = grown;
}

}  // namespace

PayloadWriter::PayloadWriter(std::uint16_t pass, ByteSink& out) : pass_(pass), out_(out) {}

void PayloadWriter::PutWord(std::uint16_t word) {
    MakeRoom(buffer_, capacity_, size_, 2);
    buffer_[size_++] = static_cast<char>(word & 0xFF);
    buffer_[size_++] = static_cast<char>(word >> 8);
}

void PayloadWriter::PutChars(std::string_view chars) {
    MakeRoom(buffer_, capacity_, size_, 2 * chars.size());
    ActiveKernels().offset_chars(reinterpret_cast<const unsigned char*>(chars.data()), chars.size(),
                                 pass_, buffer_.get() + size_);
    size_ += 2 * chars.size();
}

// The run's characters become words and each line feed the line end word.
void PayloadWriter::WritePlainLines(std::string_view run, const std::uint32_t* ends,
                                    std::size_t count) {
    const auto* in = reinterpret_cast<const unsigned char*>(run.data());
    const Kernels& kernels = ActiveKernels();
    std::size_t done = 0;
    std::size_t k = 0;
    while (done < run.size()) {
        FlushIfFull();  // leaves less than a chunk, so there is room below
        // Up to a full chunk, so the sink gets pieces of the same size as from WriteLine.
        const std::size_t m = std::min(run.size() - done, (kChunk - size_) / 2);
        MakeRoom(buffer_, capacity_, size_, 2 * m);
        char* out = buffer_.get() + size_;
        kernels.offset_chars(in + done, m, pass_, out);
        for (; k < count && ends[k] < done + m; ++k) {
            const std::size_t at = 2 * (ends[k] - done);
            out[at] = static_cast<char>(kLineEndWord);
            out[at + 1] = 0;
        }
        size_ += 2 * m;
        done += m;
        FlushIfFull();
    }
}

void PayloadWriter::FlushIfFull() {
    if (size_ >= kChunk) {
        out_.Write(std::string_view(buffer_.get(), size_));
        size_ = 0;
    }
}

void PayloadWriter::WriteHead(std::string_view label, std::string_view stamp_text) {
    PutWord(static_cast<std::uint16_t>(pass_ + kLeadOffset));
    PutWord(static_cast<std::uint16_t>(pass_ + kKeyCheckOffset));
    for (std::size_t i = 0; i < label.size(); i += kMaxLineBytes) {
        PutChars(label.substr(i, kMaxLineBytes));
        FlushIfFull();
    }
    PutWord(static_cast<std::uint16_t>(pass_ + kLabelEndOffset));
    PutChars(StampField(stamp_text));
    FlushIfFull();
}

void PayloadWriter::WriteLine(std::string_view line) {
    if (line.size() <= kMaxLineBytes) {  // nearly every line
        PutChars(line);
        PutWord(kLineEndWord);
        FlushIfFull();
        return;
    }
    // TextWriter writes a long line's segments before it has seen the line's end, so
    // the whole line is cut the same way here.
    ForEachCarriedPiece(line, [this](std::string_view piece) {
        PutChars(piece);
        PutWord(kLineEndWord);
        FlushIfFull();
    });
}

void PayloadWriter::Close() {
    PutWord(kEndWord);
    out_.Write(std::string_view(buffer_.get(), size_));
    size_ = 0;
}

// ---------------------------------------------------------------------------

BlockWriter::BlockWriter(ByteSink& out, MarkerSource& markers, std::string_view eol)
    : out_(out), markers_(markers), eol_(eol) {
    MakeRoom(buffer_, capacity_, 0, kHeaderLine.size() + eol_.size());
    std::memcpy(buffer_.get(), kHeaderLine.data(), kHeaderLine.size());
    size_ = kHeaderLine.size();
    std::memcpy(buffer_.get() + size_, eol_.data(), eol_.size());
    size_ += eol_.size();
}

void BlockWriter::Flush() {
    out_.Write(std::string_view(buffer_.get(), size_));
    size_ = 0;
}

// Pairs for n bytes from the current place in the current line.
char* BlockWriter::Encode(const unsigned char* in, const std::uint8_t* choices, std::size_t n,
                          char* out) {
    if (pairs_in_line_ > 0) {
        const std::size_t m = std::min(n, kPairsPerLine - pairs_in_line_);
        out = EncodeScalar(in, choices, m, out);
        in += m;
        choices += m;
        n -= m;
        pairs_in_line_ += m;
        if (pairs_in_line_ < kPairsPerLine) return out;
        std::memcpy(out, eol_.data(), eol_.size());
        out += eol_.size();
        pairs_in_line_ = 0;
    }
    const std::size_t lines = n / kPairsPerLine;
    out = ActiveKernels().encode_lines(in, choices, lines, eol_, out);
    const std::size_t rest = n - lines * kPairsPerLine;
    pairs_in_line_ = rest;
    return EncodeScalar(in + lines * kPairsPerLine, choices + lines * kPairsPerLine, rest, out);
}

void BlockWriter::Write(std::string_view bytes) {
    std::uint8_t choices[kStep];
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const std::size_t n = std::min(left, kStep);
        markers_.Fill(choices, n);
        // The pairs, a line end per code line and room for the kernels to write a
        // little past what they return.
        MakeRoom(buffer_, capacity_, size_, 2 * n + (n / kPairsPerLine + 2) * eol_.size() + 64);
        char* const begin = buffer_.get();
        size_ = static_cast<std::size_t>(Encode(in, choices, n, begin + size_) - begin);
        if (size_ >= kChunk) Flush();
        in += n;
        left -= n;
    }
}

void BlockWriter::Close() {
    // Ends the last code line, which may be empty, then the trailer line.
    MakeRoom(buffer_, capacity_, size_, 2 * eol_.size() + kTrailerLine.size());
    char* out = buffer_.get() + size_;
    std::memcpy(out, eol_.data(), eol_.size());
    out += eol_.size();
    std::memcpy(out, kTrailerLine.data(), kTrailerLine.size());
    out += kTrailerLine.size();
    std::memcpy(out, eol_.data(), eol_.size());
    size_ += 2 * eol_.size() + kTrailerLine.size();
    Flush();
    pairs_in_line_ = 0;
}

// ---------------------------------------------------------------------------

namespace {

// At least the size of the block, so the whole-buffer call grows its string once.
std::size_t BlockSizeBound(const std::vector<std::string>& lines, std::size_t label_bytes,
                           std::size_t eol_bytes) {
    std::size_t pieces = 0;
    std::size_t text = 0;
    for (const std::string& line : lines) {
        text += line.size();
        // A long line's pieces hold at least kMaxLineBytes - 3 bytes each.
        pieces += line.size() <= kMaxLineBytes ? 1 : line.size() / (kMaxLineBytes - 3) + 1;
    }
    return BlockSize(PayloadSize(label_bytes, pieces, text), eol_bytes);
}

}  // namespace

std::string Encrypt(const std::vector<std::string>& lines, std::string_view key,
                    std::string_view stamp_text, MarkerSource& markers, std::string_view eol,
                    std::string_view label) {
    std::string block;
    block.reserve(BlockSizeBound(lines, label.size(), eol.size()));
    StringSink sink(block);
    BlockWriter block_writer(sink, markers, eol);
    PayloadWriter payload(PassValue(key), block_writer);
    payload.WriteHead(label, stamp_text);
    for (const std::string& line : lines) payload.WriteLine(line);
    payload.Close();
    block_writer.Close();
    return block;
}

}  // namespace vorn::armour
