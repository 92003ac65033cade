// The payload reader over arbitrary words with an arbitrary pass value: the first two
// bytes are the pass value, the third sets how the rest is cut into writes, the rest is
// the stream. Lines, outcome and words read must be those of the plain model, which
// holds every word to its shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "armour.h"
#include "model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorn;
    if (size < 3) return 0;
    const auto pass = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::size_t piece = data[2] == 0 ? 1 << 16 : data[2];
    const std::string_view stream(reinterpret_cast<const char*>(data) + 3, size - 3);
    const model::ReferencePayload expected = model::ReferenceReadPayload(pass, stream);

    model::ForEachIsa([&](armour::Isa) {
        std::vector<std::string> lines;
        armour::LinesSink sink(lines);
        armour::PayloadReader reader(pass, sink);
        // Pieces of uneven length, so words are split between writes at both bytes.
        for (std::size_t at = 0, n = piece; at < stream.size(); at += n, n = n % 7 + piece) {
            reader.Write(stream.substr(at, n));
        }
        const armour::Status status = reader.Finish();
        if (status != expected.status) std::abort();
        if (reader.words() != expected.words) std::abort();
        if (status == armour::Status::kWrongKey && (!lines.empty() || reader.words() != 2)) {
            std::abort();
        }
        if (status == armour::Status::kNoKeyCheck && !lines.empty()) std::abort();
        if ((status == armour::Status::kOk || status == armour::Status::kRanOut) &&
            lines != expected.lines) {
            std::abort();
        }
        // A second Finish changes nothing.
        const std::size_t count = lines.size();
        if (reader.Finish() != status || lines.size() != count) std::abort();
    });
    return 0;
}
