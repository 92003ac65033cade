// The block reader over arbitrary lines: the input split at line feeds. The decoded
// bytes and the outcome must be those of the plain model, and the byte count what the
// reader reports. The same input as text in chunks, through the reader that splits text
// itself, must match the model on the text's lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "armour.h"
#include "model.h"

namespace {

std::vector<std::string_view> SplitAtLineFeeds(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorn;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = SplitAtLineFeeds(text);
    const model::ReferenceBlock expected = model::ReferenceReadBlock(lines);

    const std::vector<std::string> text_lines = model::ReferenceSplitText(text);
    const model::ReferenceBlock expected_text = model::ReferenceReadBlock(
        std::vector<std::string_view>(text_lines.begin(), text_lines.end()));
    const unsigned seed = size > 0 ? data[size - 1] : 0;

    model::ForEachIsa([&](armour::Isa) {
        std::string text_bytes;
        armour::StringSink text_sink(text_bytes);
        armour::BlockReader text_reader(text_sink);
        armour::BlockTextReader splitter(text_reader);
        model::InChunks(text, seed, [&](std::string_view chunk) { splitter.Write(chunk); });
        splitter.Finish();
        const armour::Status text_status = text_reader.Finish();
        if (text_status != expected_text.status) std::abort();
        if (text_status == armour::Status::kOk && text_bytes != expected_text.bytes) std::abort();

        std::string bytes;
        armour::StringSink sink(bytes);
        armour::BlockReader reader(sink);
        // Lines after the trailer are given too: they must change nothing.
        for (std::string_view line : lines) reader.AddLine(line);
        const armour::Status status = reader.Finish();
        if (status != expected.status) std::abort();
        if (reader.bytes() != bytes.size()) std::abort();
        if (status == armour::Status::kOk && bytes != expected.bytes) std::abort();
        // A byte comes from two characters, or is the filler.
        if (bytes.size() > size / 2 + 1) std::abort();
    });
    return 0;
}
