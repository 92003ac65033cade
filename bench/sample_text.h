// Reproducible text for the benchmarks: words from a fixed list laid out as lines.
#pragma once

#include <cstddef>
#include <string>

namespace vorn::bench {

enum class Layout {
    kShortLines,  // about 70 bytes a line, like mail
    kLongLines,   // 250 bytes a line, just under the carried line limit
    kParagraphs,  // lines of about 16 KB with some UTF-8, each carried as many pieces
};

[[nodiscard]] const char* LayoutName(Layout layout);

// About `bytes` bytes of text (never more), lines ended by LF.
[[nodiscard]] std::string SampleText(Layout layout, std::size_t bytes);

}  // namespace vorn::bench
