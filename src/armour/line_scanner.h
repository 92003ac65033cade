// The loop that cuts text arriving in chunks into lines, shared by the streaming types
// that take text (LineSplitter, TextWriter, BlockTextReader). Not part of the public
// interface.
//
// The scanner owns everything about where lines break: CR LF, LF and a lone CR, a CR LF
// split between two chunks, the search for breaks a batch at a time, and the start of a
// line whose break has not come yet. A taker says only which lines it takes in bulk and
// how it holds a line that grows long; every other line it takes one at a time. The
// taker of a type that takes text is LineTaker<Target>, made from the target for each
// call; it derives from TakerDefaults and hides what it does differently:
//
//   void Line(std::string_view line)   a whole line; the one thing every taker defines
//   bool Stopped() const               true once it wants no more text
//   bool TakesRun() const              true when whole lines may go in bulk now; it
//                                      stays so while a run is gathered
//   bool InRun(std::size_t length, char brk) const
//                                      true when a whole line of `length` characters,
//                                      ended by `brk` ('\n' or '\r'), may go in bulk
//   void Run(std::string_view run, const std::uint32_t* ends, std::size_t count)
//                                      `count` such lines one after another, the break
//                                      of line k at run[ends[k]]; `run` ends just past
//                                      the last line's break character
//   kHoldLimit                         how much of a line the scanner may hold
//   bool Spill(std::string& held, std::string_view rest)
//                                      `rest` goes on a line that is now longer than
//                                      kHoldLimit: take what must go, leave the rest
//                                      in `held`. Returns true to take the rest of this
//                                      line as it comes: its later pieces go to Spill
//                                      too, and no Line() follows for it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "armour.h"
#include "armour_internal.h"

namespace vorn::armour::detail {

// What a taker does unless it says otherwise: no runs, any line held whole.
template <typename Target>
class TakerDefaults {
public:
    explicit TakerDefaults(Target& target) : target_(target) {}
    static constexpr std::size_t kHoldLimit = std::numeric_limits<std::size_t>::max();
    [[nodiscard]] bool Stopped() const { return false; }
    [[nodiscard]] bool TakesRun() const { return false; }
    [[nodiscard]] bool InRun(std::size_t /*length*/, char /*brk*/) const { return false; }
    void Run(std::string_view /*run*/, const std::uint32_t* /*ends*/, std::size_t /*count*/) {}
    bool Spill(std::string& held, std::string_view rest) {
        held.append(rest);
        return false;
    }

protected:
    Target& target_;
};

// Where a chunk's first line begins: past an LF that completes a CR LF whose CR ended
// the chunk before.
template <typename Target>
std::size_t LineScanner<Target>::StartOfChunk(std::string_view chunk) {
    if (!after_cr_ || chunk.empty()) return 0;
    after_cr_ = false;
    return chunk[0] == '\n' ? 1 : 0;
}

// Where the line after the break at `i` begins: past a CR LF as one break. A CR that
// ends the chunk is remembered, so the next chunk can skip its LF.
template <typename Target>
std::size_t LineScanner<Target>::AfterBreak(std::string_view chunk, std::size_t i) {
    if (chunk[i] == '\r') {
        if (i + 1 == chunk.size()) {
            after_cr_ = true;
        } else if (chunk[i + 1] == '\n') {
            return i + 2;
        }
    }
    return i + 1;
}

template <typename Target>
void LineScanner<Target>::Write(std::string_view chunk) {
    Taker taker(target_);
    std::size_t start = StartOfChunk(chunk);  // where the current line begins
    const Kernels& kernels = ActiveKernels();
    std::uint32_t breaks[kBreakCapacity];
    std::size_t scan = start;
    while (scan < chunk.size() && !taker.Stopped()) {
        std::size_t scanned = 0;
        const std::size_t n = std::min<std::size_t>(chunk.size() - scan, 1 << 30);
        const std::size_t count = kernels.find_breaks(chunk.data() + scan, n, breaks, &scanned);
        std::size_t b = 0;
        while (b < count && !taker.Stopped()) {
            const std::size_t i = scan + breaks[b];
            if (i < start) {  // the LF of a CR LF
                ++b;
                continue;
            }
            if (held_.empty() && !passing_ && taker.TakesRun() &&
                taker.InRun(i - start, chunk[i])) {
                b = TakeRun(chunk, scan, breaks, b, count, start, taker);
                continue;
            }
            End(chunk.substr(start, i - start), taker);
            start = AfterBreak(chunk, i);
            ++b;
        }
        scan += scanned;
    }
    if (!taker.Stopped()) Keep(chunk.substr(start), taker);
}

template <typename Target>
void LineScanner<Target>::Finish() {
    Taker taker(target_);
    if (!passing_ && !held_.empty()) taker.Line(held_);
    held_.clear();
    passing_ = false;
    after_cr_ = false;
}

// Gathers the lines from breaks[b] on that the taker takes in bulk, their ends moved to
// the front of the same entries, and hands them over; returns the first entry left.
template <typename Target>
std::size_t LineScanner<Target>::TakeRun(std::string_view chunk, std::size_t scan,
                                         std::uint32_t* breaks, std::size_t b, std::size_t count,
                                         std::size_t& start, Taker& taker) {
    const std::size_t first = start;
    const std::size_t from = b;
    std::size_t to = b;
    for (; b < count; ++b) {
        const std::size_t end = scan + breaks[b];
        if (end < start) continue;  // the LF of a CR LF
        if (!taker.InRun(end - start, chunk[end])) break;
        breaks[to++] = static_cast<std::uint32_t>(end - first);
        start = AfterBreak(chunk, end);
    }
    const std::size_t past = first + breaks[to - 1] + 1;
    taker.Run(chunk.substr(first, past - first), breaks + from, to - from);
    return b;
}

// `rest` goes on the current line, whose break has not come yet.
template <typename Target>
void LineScanner<Target>::Keep(std::string_view rest, Taker& taker) {
    if (passing_ || held_.size() + rest.size() > Taker::kHoldLimit) {
        passing_ = taker.Spill(held_, rest);
    } else {
        held_.append(rest);
    }
}

// `piece` ends the current line.
template <typename Target>
void LineScanner<Target>::End(std::string_view piece, Taker& taker) {
    if (held_.empty() && !passing_) {
        taker.Line(piece);
        return;
    }
    Keep(piece, taker);
    if (!passing_) taker.Line(held_);
    held_.clear();
    passing_ = false;
}

}  // namespace vorn::armour::detail
