#include <algorithm>

#include "armour.h"
#include "armour_internal.h"

namespace vorn::armour {

namespace {

// A line longer than the header line is neither the header nor the trailer, so its
// characters can be decoded as they come instead of being held until its line break.
constexpr std::size_t kLongestMarkLine = std::max(kHeaderLine.size(), kTrailerLine.size());

}  // namespace

// One line whose last piece is `piece`: what came before it in earlier chunks waits in
// partial_, or was decoded already.
void BlockTextReader::Line(std::string_view piece) {
    if (streaming_) {
        block_.AddCodeChars(piece);
        streaming_ = false;
    } else if (partial_.empty()) {
        block_.AddLine(piece);
    } else {
        partial_.append(piece);
        block_.AddLine(partial_);
        partial_.clear();
    }
}

// `rest` is the unfinished last line of a chunk, or its next piece.
void BlockTextReader::Hold(std::string_view rest) {
    if (streaming_) {
        block_.AddCodeChars(rest);
    } else if (partial_.size() + rest.size() <= kLongestMarkLine) {
        partial_.append(rest);
    } else {
        block_.AddCodeChars(partial_);
        block_.AddCodeChars(rest);
        partial_.clear();
        streaming_ = true;
    }
}

// The line breaks are those of LineSplitter::Write. A line that begins and ends in this
// chunk and holds exactly one code line's characters is gathered with the ones after it
// while the block reader would only decode them.
void BlockTextReader::Write(std::string_view chunk) {
    if (block_.done()) return;
    constexpr std::size_t kCodeLine = 2 * kPairsPerLine;
    std::size_t start = detail::ChunkStart(chunk, after_cr_);  // where the current line begins
    const detail::Kernels& kernels = detail::ActiveKernels();
    std::uint32_t breaks[detail::kBreakCapacity];
    std::uint32_t lines[detail::kBreakCapacity];
    std::size_t scan = start;
    while (scan < chunk.size() && !block_.done()) {
        std::size_t scanned = 0;
        const std::size_t n = std::min<std::size_t>(chunk.size() - scan, 1 << 30);
        const std::size_t count = kernels.find_breaks(chunk.data() + scan, n, breaks, &scanned);
        std::size_t b = 0;
        while (b < count && !block_.done()) {
            const std::size_t i = scan + breaks[b];
            if (i < start) {  // the LF of a CR LF
                ++b;
                continue;
            }
            if (partial_.empty() && !streaming_ && i - start == kCodeLine &&
                block_.TakesCodeLines()) {
                const std::size_t first = start;
                std::size_t gathered = 0;
                while (b < count) {
                    const std::size_t end = scan + breaks[b];
                    if (end < start) {
                        ++b;
                        continue;
                    }
                    if (end - start != kCodeLine) break;
                    lines[gathered++] = static_cast<std::uint32_t>(start - first);
                    start = detail::AfterBreak(chunk, end, after_cr_);
                    ++b;
                }
                block_.AddCodeLines(chunk.data() + first, lines, gathered);
                continue;
            }
            Line(chunk.substr(start, i - start));
            start = detail::AfterBreak(chunk, i, after_cr_);
            ++b;
        }
        scan += scanned;
    }
    if (!block_.done()) Hold(chunk.substr(start));
}

void BlockTextReader::Finish() {
    if (!streaming_ && !partial_.empty()) block_.AddLine(partial_);
    partial_.clear();
    streaming_ = false;
    after_cr_ = false;
}

}  // namespace vorn::armour
