// Encrypt then decrypt arbitrary lines under an arbitrary key: the first byte gives the
// key's length (at most 55), then come the key, eight bytes of marker seed and the text,
// split into lines at line feeds. The block must be laid out as the format says and
// give back every line, long lines as the pieces they are carried in, also after its code
// lines were joined and wrapped again. The text itself, in chunks through the writer
// that splits text, must give the stream of the model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "armour.h"
#include "model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorn;
    if (size < 9) return 0;
    const std::size_t key_size = std::min<std::size_t>(data[0] % 56, size - 9);
    std::string key(reinterpret_cast<const char*>(data) + 1, key_size);
    // Pass values up to 13 turn some characters into line breaks by design.
    if (armour::PassValue(key) <= 13) key += 'k';
    std::uint64_t seed;
    std::memcpy(&seed, data + 1 + key_size, sizeof seed);
    const std::string_view text(reinterpret_cast<const char*>(data) + 9 + key_size,
                                size - 9 - key_size);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end == text.size() && start == end && !lines.empty()) break;
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::string eol = seed % 2 == 0 ? "\n" : "\r\n";
    const std::string stamp = "24/05/2024 - 10:00:00";

    // What comes back: the label, the stamp field, the pieces of every line, the final
    // empty line.
    std::size_t carried = 0, bytes = 0;
    std::vector<std::string> expected = {std::string(armour::kPayloadLabel),
                                         armour::StampField(stamp)};
    for (const std::string& line : lines) {
        for (const std::string& piece : model::ReferencePieces(line)) {
            expected.push_back(piece);
            ++carried;
            bytes += piece.size();
        }
    }
    expected.emplace_back();
    const std::size_t payload = armour::PayloadSize(armour::kPayloadLabel.size(), carried, bytes);

    const std::uint16_t pass = armour::PassValue(key);
    const std::string text_stream = model::ReferencePayloadBytes(pass, armour::kPayloadLabel, stamp,
                                                                 model::ReferenceSplitText(text));

    std::string first_block;
    model::ForEachIsa([&](armour::Isa) {
        std::string stream;
        armour::StringSink stream_sink(stream);
        armour::PayloadWriter writer(pass, stream_sink);
        writer.WriteHead(armour::kPayloadLabel, stamp);
        armour::TextWriter text_writer(writer);
        model::InChunks(text, static_cast<unsigned>(seed >> 8),
                        [&](std::string_view chunk) { text_writer.Write(chunk); });
        text_writer.Finish();
        writer.Close();
        if (stream != text_stream) std::abort();

        for (const std::string& line : lines) {
            if (armour::IsValidUtf8(line) != model::ReferenceIsUtf8(line)) std::abort();
        }
        armour::RandomMarkers markers(seed);
        const std::string block = armour::Encrypt(lines, key, stamp, markers, eol);
        // The same seed gives the same block under every instruction set.
        if (first_block.empty()) first_block = block;
        if (block != first_block) std::abort();

        // Header, code lines of 60 printable characters whose markers are never blanks,
        // a shorter last one, trailer.
        if (block.size() != armour::BlockSize(payload, eol.size())) std::abort();
        std::vector<std::string> block_lines;
        armour::LinesSink block_sink(block_lines);
        armour::LineSplitter splitter(block_sink);
        splitter.Write(block);
        splitter.Finish();
        if (block_lines.size() != armour::CodeLineCount(payload) + 2) std::abort();
        if (block_lines.front() != armour::kHeaderLine) std::abort();
        if (block_lines.back() != armour::kTrailerLine) std::abort();
        for (std::size_t i = 1; i + 1 < block_lines.size(); ++i) {
            const std::string& code = block_lines[i];
            const std::size_t want = i + 2 < block_lines.size() ? 60 : 2 * (payload % 30);
            if (code.size() != want) std::abort();
            for (std::size_t k = 0; k < code.size(); ++k) {
                const auto c = static_cast<unsigned char>(code[k]);
                if (c < 32 || c > 126 || (k % 2 == 1 && c == ' ')) std::abort();
            }
        }

        // The codec reads it back, and so do the plain models.
        const armour::Decrypted back = armour::Decrypt(block_lines, key);
        if (back.status != armour::Status::kOk || back.lines != expected) std::abort();
        const std::vector<std::string_view> views(block_lines.begin(), block_lines.end());
        const model::ReferenceBlock modelled = model::ReferenceReadBlock(views);
        if (modelled.status != armour::Status::kOk) std::abort();
        const model::ReferencePayload text =
            model::ReferenceReadPayload(armour::PassValue(key), modelled.bytes);
        if (text.status != armour::Status::kOk || text.lines != expected) std::abort();

        // Code lines joined in groups of 1 to 4 and wrapped again at a width of 1 to 200,
        // after the last blank that fits, else at the width, as editors do: the pieces can
        // start anywhere in a code line and end in a blank value character, and still
        // read back the same.
        const std::size_t group = 1 + (seed >> 32) % 4;
        const std::size_t width = 1 + (seed >> 40) % 200;
        std::vector<std::string> wrapped = {block_lines.front()};
        for (std::size_t i = 1; i + 1 < block_lines.size();) {
            std::string joined;
            for (std::size_t k = 0; k < group && i + 1 < block_lines.size(); ++k) {
                joined += block_lines[i++];
            }
            std::string_view rest = joined;
            while (rest.size() > width) {
                const std::size_t blank = rest.substr(0, width).rfind(' ');
                const std::size_t cut = blank == std::string_view::npos ? width : blank + 1;
                wrapped.emplace_back(rest.substr(0, cut));
                rest.remove_prefix(cut);
            }
            wrapped.emplace_back(rest);
        }
        wrapped.push_back(block_lines.back());
        const armour::Decrypted rewrapped = armour::Decrypt(wrapped, key);
        if (rewrapped.status != armour::Status::kOk || rewrapped.lines != expected) std::abort();
    });
    return 0;
}
