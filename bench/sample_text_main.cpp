// Writes the benchmarks' sample text to standard output, for bench/compare.sh:
//   vorn_sample_text short|long|paragraph BYTES
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sample_text.h"

int main(int argc, char** argv) {
    using vorn::bench::Layout;
    if (argc != 3) {
        std::fputs("usage: vorn_sample_text short|long|paragraph BYTES\n", stderr);
        return 2;
    }
    // Short is chosen only when the name matches neither other layout and equals "short". Any
    // other name exits with 2.
    Layout layout = Layout::kShortLines;
    if (std::strcmp(argv[1], "long") == 0) {
        layout = Layout::kLongLines;
    } else if (std::strcmp(argv[1], "paragraph") == 0) {
        layout = Layout::kParagraphs;
    } else if (std::strcmp(argv[1], "short") != 0) {
        std::fprintf(stderr, "vorn_sample_text: unknown layout %s\n", argv[1]);
        return 2;
    }
    // A size that is not a number reads as 0, and SampleText then returns empty text.
    const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
    const std::string text = vorn::bench::SampleText(layout, bytes);
    // A failed write or flush exits with 2, the same status as a usage error.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::perror("vorn_sample_text");
        return 2;
    }
    return 0;
}
