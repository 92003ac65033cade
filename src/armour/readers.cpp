#include <algorithm>
#include <utility>

#include "armour.h"
#include "armour_internal.h"
#include "recover.h"

namespace vorn::armour {

using namespace detail;

namespace {

// Decoded bytes gathered before the sink gets them: the payload reader then sees long
// runs of text instead of one code line at a time.
constexpr std::size_t kBlockBuffer = 8192;

}  // namespace

BlockReader::BlockReader(ByteSink& out) : out_(out), buffer_(new char[kBlockBuffer]) {}

void BlockReader::Flush() {
    if (buffered_ == 0) return;
    const std::size_t n = buffered_;
    buffered_ = 0;  // emptied first, so a sink that throws leaves no bytes to repeat
    out_.Write(std::string_view(buffer_.get(), n));
}

void BlockReader::AddLine(std::string_view line) {
    switch (state_) {
        case State::kSeekHeader:
            if (IsHeaderLine(line)) state_ = State::kInBlock;
            return;
        case State::kDone:
            return;
        case State::kInBlock:
            break;
    }
    if (IsTrailerLine(line)) {
        state_ = State::kDone;
        Flush();
        return;
    }
    DecodeChars(line);
}

void BlockReader::AddCodeChars(std::string_view chars) {
    if (state_ == State::kInBlock) DecodeChars(chars);
}

// Every code character counts, wherever the lines break: a lone last character is the
// value character of a pair whose marker opens the next non-empty line.
void BlockReader::DecodeChars(std::string_view chars) {
    if (chars.empty()) return;
    const auto* in = reinterpret_cast<const unsigned char*>(chars.data());
    std::size_t n = chars.size();
    if (pending_ >= 0) {
        if (buffered_ == kBlockBuffer) Flush();
        buffer_[buffered_++] =
            static_cast<char>(Decode(static_cast<unsigned char>(pending_), in[0]));
        ++bytes_;
        pending_ = -1;
        ++in;
        --n;
    }
    const Kernels& kernels = ActiveKernels();
    std::size_t pairs = n / 2;
    while (pairs > 0) {
        if (buffered_ == kBlockBuffer) Flush();
        const std::size_t m = std::min(pairs, kBlockBuffer - buffered_);
        kernels.decode_pairs(in, m, buffer_.get() + buffered_);
        buffered_ += m;
        bytes_ += m;
        in += 2 * m;
        pairs -= m;
    }
    if (n % 2 == 1) pending_ = *in;
}

void BlockReader::AddCodeLines(std::string_view run, const std::uint32_t* ends, std::size_t count) {
    const Kernels& kernels = ActiveKernels();
    while (count > 0) {
        if (kBlockBuffer - buffered_ < kPairsPerLine) Flush();
        const std::size_t n = std::min(count, (kBlockBuffer - buffered_) / kPairsPerLine);
        kernels.decode_lines(run.data(), ends, n, buffer_.get() + buffered_);
        buffered_ += n * kPairsPerLine;
        bytes_ += n * kPairsPerLine;
        ends += n;
        count -= n;
    }
}

Status BlockReader::Finish() {
    Flush();
    switch (state_) {
        case State::kSeekHeader:
            return Status::kNoBlock;
        case State::kInBlock:
            return Status::kIncomplete;
        case State::kDone:
            break;
    }
    if (bytes_ % 2 == 1) {
        out_.Write(" ");
        ++bytes_;
    }
    return Status::kOk;
}

Status FindBlock(const std::vector<std::string>& lines) {
    auto line = lines.begin();
    while (line != lines.end() && !IsHeaderLine(*line)) ++line;
    if (line != lines.end()) {
        while (++line != lines.end()) {
            if (IsTrailerLine(*line)) return Status::kOk;
        }
    }
    // Where a damaged block's reading finds one: quoted, indented, blanks around the
    // header or trailer line, a trailer in another letter case.
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    std::string code;
    Repairs repairs;
    return GatherCode(views, Reading{true, false}, code, repairs);
}

// ---------------------------------------------------------------------------

PayloadReader::PayloadReader(std::uint16_t pass, LineSink& out)
    : PayloadReader(std::vector<std::uint16_t>{pass}, out) {}

PayloadReader::PayloadReader(std::vector<std::uint16_t> passes, LineSink& out)
    : passes_(std::move(passes)), out_(out) {}

void PayloadReader::Word(std::uint16_t word) {
    ++words_;
    const auto diff = static_cast<std::uint16_t>(word - pass_);
    switch (stage_) {
        case Stage::kLead:
            lead_ = word;
            stage_ = Stage::kKeyCheck;
            return;
        case Stage::kKeyCheck:
            stage_ = Stage::kWrongKey;
            for (std::size_t i = 0; i < passes_.size(); ++i) {
                if (static_cast<std::uint16_t>(word - passes_[i]) == kKeyCheckOffset) {
                    pass_ = passes_[i];
                    fitting_ = i;
                    stage_ = Stage::kLabel;
                    break;
                }
            }
            // The lead word and the key check word are made from one pass value. When
            // they do not fit each other, the start of the block is damaged, whatever
            // the key.
            if (static_cast<std::uint16_t>(word - lead_) != kKeyCheckOffset - kLeadOffset) {
                damaged_ = true;
            }
            return;
        case Stage::kLabel:
            if (diff > kLabelEndOffset) damaged_ = true;
            if (diff == kLabelEndOffset) {
                out_.Line(line_);
                line_.clear();
                stage_ = Stage::kStamp;
            } else {
                line_.push_back(static_cast<char>(diff & 0xFF));
            }
            return;
        case Stage::kStamp:
            if (diff > 0xFF) damaged_ = true;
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
                last_word_ = word;
            } else {
                if (diff > 0xFF) damaged_ = true;
                line_.push_back(static_cast<char>(diff & 0xFF));
            }
            return;
        case Stage::kEnded:
            // Only a text character that equals the end word (a pass value of 3 or
            // less) ends the text early; the words after it keep the text's shape and
            // the stream still closes with the end word.
            if (word != kLineEndWord && word != kEndWord && diff > 0xFF) damaged_ = true;
            last_word_ = word;
            return;
        case Stage::kWrongKey:
        case Stage::kFinished:
            return;
    }
}

void PayloadReader::Write(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    if (n == 0 || done()) return;
    if (low_byte_ >= 0) {
        Word(static_cast<std::uint16_t>(low_byte_ | (in[0] << 8)));
        low_byte_ = -1;
        ++in;
        --n;
    }
    std::size_t i = 0;
    // The text stage is where nearly all words go; keep it a tight loop.
    while (i + 1 < n && !done()) {
        if (stage_ == Stage::kText) {
            const std::size_t from = i;
            constexpr std::size_t kRun = 2048;
            char text[kRun + 16];  // take_text may write a little past the run
            const auto pass = static_cast<std::uint8_t>(pass_ & 0xFF);
            while (i + 1 < n) {
                const std::size_t words = std::min((n - i) / 2, kRun);
                const std::size_t got = ActiveKernels().take_text(in + i, words, pass, text);
                line_.append(text, got);
                words_ += got;
                i += 2 * got;
                if (got == words) continue;
                // A raw line end or end word; its high byte is 0.
                ++words_;
                const bool end = in[i] == kEndWord;
                i += 2;
                if (end) {
                    stage_ = Stage::kEnded;
                    last_word_ = kEndWord;
                    break;
                }
                out_.Line(line_);
                line_.clear();
            }
            // Checked once over all the text words of this write, so no work per line.
            if (!ActiveKernels().text_fits(in + from, (i - from) / 2, pass_)) damaged_ = true;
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
            return damaged_ ? Status::kDamaged : Status::kWrongKey;
        case Stage::kLabel:
        case Stage::kStamp:
            // Out of shape before it ran out: the words were damaged, not cut short.
            return damaged_ ? Status::kDamaged : Status::kRanOut;
        case Stage::kText:
        case Stage::kEnded:
            // A stream cut off before its end word, or with a word out of shape, was
            // damaged on its way: its lines are not the message.
            if (damaged_ || stage_ == Stage::kText || last_word_ != kEndWord) {
                stage_ = Stage::kFinished;
                damaged_ = true;
                return Status::kDamaged;
            }
            out_.Line(line_);
            line_.clear();
            stage_ = Stage::kFinished;
            return Status::kOk;
        case Stage::kFinished:
            return damaged_ ? Status::kDamaged : Status::kOk;
    }
    return Status::kOk;
}

Decrypted Decrypt(const std::vector<std::string>& lines, std::string_view key) {
    Decrypted result;
    LinesSink sink(result.lines);
    const std::vector<std::uint16_t> passes = {PassValue(key)};
    PayloadReader payload(passes, sink);
    BlockReader block(payload);
    for (const std::string& line : lines) {
        block.AddLine(line);
        if (block.done()) break;
    }
    result.status = block.Finish();
    if (result.status == Status::kOk) result.status = payload.Finish();
    if (result.status == Status::kOk || result.status == Status::kWrongKey) return result;
    // The plain reading failed: read the lines again as a damaged block.
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    Decrypted recovered = Recover(views, passes, result.status);
    if (recovered.status == Status::kRanOut) return result;  // with the lines read so far
    return recovered;
}

}  // namespace vorn::armour
