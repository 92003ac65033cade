#include "armour.h"
#include "armour_internal.h"
#include "line_scanner.h"

namespace vorn::armour {

// Lines for a payload writer. Lines that end in a lone LF and fit in kMaxLineBytes go
// in bulk. A line is held up to a segment: whole segments are written as soon as a
// byte past them shows that the line is longer than one, exactly where
// PayloadWriter::WriteLine would cut the whole line.
template <>
class detail::LineTaker<PayloadWriter> : public detail::TakerDefaults<PayloadWriter> {
public:
    static constexpr std::size_t kHoldLimit = kLineSegmentBytes;

    using TakerDefaults::TakerDefaults;
    [[nodiscard]] bool TakesRun() const { return true; }
    [[nodiscard]] bool InRun(std::size_t length, char brk) const {
        return brk == '\n' && length <= kMaxLineBytes;
    }
    void Run(std::string_view run, const std::uint32_t* ends, std::size_t count) {
        target_.WritePlainLines(run, ends, count);
    }
    bool Spill(std::string& held, std::string_view rest) {
        while (held.size() + rest.size() > kLineSegmentBytes) {
            if (held.empty()) {
                const std::size_t n = detail::SegmentLength(rest);
                target_.WriteLine(rest.substr(0, n));
                rest.remove_prefix(n);
                continue;
            }
            // Just enough for the cut to be seen; a few bytes stay behind.
            const std::size_t take = kLineSegmentBytes + 1 - held.size();
            held.append(rest.substr(0, take));
            rest.remove_prefix(take);
            const std::size_t n = detail::SegmentLength(held);
            target_.WriteLine(std::string_view(held).substr(0, n));
            held.erase(0, n);
        }
        held.append(rest);
        return false;
    }
    void Line(std::string_view line) { target_.WriteLine(line); }
};

template class detail::LineScanner<PayloadWriter>;

}  // namespace vorn::armour
