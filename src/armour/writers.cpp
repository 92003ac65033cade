#include <algorithm>
#include <cstring>

#include "armour.h"
#include "armour_internal.h"

namespace vorn::armour {

using namespace detail;

PayloadWriter::PayloadWriter(std::uint16_t pass, ByteSink& out) : pass_(pass), out_(out) {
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
    const bool utf8 = line.size() > kMaxLineBytes && IsValidUtf8(line);
    do {
        const std::size_t n = FirstPieceLength(line, utf8);
        PutChars(line.substr(0, n));
        PutWord(kLineEndWord);
        FlushIfFull();
        line.remove_prefix(n);
    } while (!line.empty());
}

void PayloadWriter::Close() {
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
        buffer_.resize(at + 2 * n + (n / kPairsPerLine + 1) * eol_.size());
        char* out = buffer_.data() + at;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t entry = kEncode[in[i]];
            *out++ = static_cast<char>(entry & 0xFF);
            *out++ = static_cast<char>((entry >> 8) + choices[i]);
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
    buffer_.append(eol_);  // ends the last code line, which may be empty
    buffer_.append(kTrailerLine).append(eol_);
    Flush();
    pairs_in_line_ = 0;
}

// ---------------------------------------------------------------------------

std::string Encrypt(const std::vector<std::string>& lines, std::string_view key,
                    std::string_view stamp_text, MarkerSource& markers, std::string_view eol,
                    std::string_view label) {
    std::string block;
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
