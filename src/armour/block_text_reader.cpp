#include <algorithm>

#include "armour.h"
#include "armour_internal.h"
#include "line_scanner.h"

namespace vorn::armour {

// Lines for a block reader. A line of exactly one code line's characters goes in bulk
// while the reader would only decode it. A line longer than the header line is neither
// the header nor the trailer, so its characters are decoded as they come instead of
// being held until its line break.
template <>
class detail::LineTaker<BlockReader> : public detail::TakerDefaults<BlockReader> {
public:
    static constexpr std::size_t kHoldLimit = std::max(kHeaderLine.size(), kTrailerLine.size());

    using TakerDefaults::TakerDefaults;
    [[nodiscard]] bool Stopped() const { return target_.done(); }
    [[nodiscard]] bool TakesRun() const { return target_.TakesCodeLines(); }
    [[nodiscard]] bool InRun(std::size_t length, char /*brk*/) const {
        return length == 2 * kPairsPerLine;
    }
    void Run(std::string_view run, const std::uint32_t* ends, std::size_t count) {
        target_.AddCodeLines(run, ends, count);
    }
    bool Spill(std::string& held, std::string_view rest) {
        target_.AddCodeChars(held);
        target_.AddCodeChars(rest);
        held.clear();
        return true;
    }
    void Line(std::string_view line) { target_.AddLine(line); }
};

template class detail::LineScanner<BlockReader>;

}  // namespace vorn::armour
