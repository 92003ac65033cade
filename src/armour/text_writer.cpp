#include <algorithm>

#include "armour.h"
#include "armour_internal.h"

namespace vorn::armour {

// One line whose last piece is `piece`: what came before it in earlier chunks, up to a
// segment, waits in partial_.
void TextWriter::Line(std::string_view piece) {
    if (partial_.empty()) {
        payload_.WriteLine(piece);
    } else {
        Hold(piece);
        payload_.WriteLine(partial_);
        partial_.clear();
    }
}

// `rest` goes on the current line, which has no line break yet. Whole segments are
// written as soon as a byte past them shows that the line is longer than one, exactly
// where PayloadWriter::WriteLine would cut the whole line.
void TextWriter::Hold(std::string_view rest) {
    while (partial_.size() + rest.size() > kLineSegmentBytes) {
        if (partial_.empty()) {
            const std::size_t n = detail::SegmentLength(rest);
            payload_.WriteLine(rest.substr(0, n));
            rest.remove_prefix(n);
            continue;
        }
        // Just enough for the cut to be seen; a few bytes stay behind.
        const std::size_t take = kLineSegmentBytes + 1 - partial_.size();
        partial_.append(rest.substr(0, take));
        rest.remove_prefix(take);
        const std::size_t n = detail::SegmentLength(partial_);
        payload_.WriteLine(std::string_view(partial_).substr(0, n));
        partial_.erase(0, n);
    }
    partial_.append(rest);
}

// The line breaks are those of LineSplitter::Write; lines that begin and end in this
// chunk, end in a lone LF and fit in kMaxLineBytes are gathered into runs.
void TextWriter::Write(std::string_view chunk) {
    std::size_t start = detail::ChunkStart(chunk, after_cr_);  // where the current line begins
    const detail::Kernels& kernels = detail::ActiveKernels();
    std::uint32_t breaks[detail::kBreakCapacity];
    std::size_t scan = start;
    while (scan < chunk.size()) {
        std::size_t scanned = 0;
        const std::size_t n = std::min<std::size_t>(chunk.size() - scan, 1 << 30);
        const std::size_t count = kernels.find_breaks(chunk.data() + scan, n, breaks, &scanned);
        std::size_t b = 0;
        while (b < count) {
            const std::size_t i = scan + breaks[b];
            if (i < start) {  // the LF of a CR LF
                ++b;
                continue;
            }
            const auto plain = [&](std::size_t end, std::size_t begin) {
                return chunk[end] == '\n' && end - begin <= kMaxLineBytes;
            };
            if (partial_.empty() && plain(i, start)) {
                std::size_t e = b + 1;
                std::size_t next = i + 1;
                while (e < count && plain(scan + breaks[e], next)) next = scan + breaks[e++] + 1;
                payload_.PutPlainLines(chunk.substr(start, next - start), breaks + b, e - b,
                                       start - scan);
                start = next;
                b = e;
                continue;
            }
            Line(chunk.substr(start, i - start));
            start = detail::AfterBreak(chunk, i, after_cr_);
            ++b;
        }
        scan += scanned;
    }
    Hold(chunk.substr(start));
}

void TextWriter::Finish() {
    if (!partial_.empty()) payload_.WriteLine(partial_);
    partial_.clear();
    after_cr_ = false;
}

}  // namespace vorn::armour
