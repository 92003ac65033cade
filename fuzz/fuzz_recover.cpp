// The reading of a damaged block over arbitrary lines, against the plain models: the
// first byte picks the key, the rest split at line feeds are the lines. Where the plain
// models read the block whole and in shape, the reading must give the same lines and
// repair nothing. Whatever it reads as a success must be a payload in shape: written
// again with the same pass value, the plain models read the same lines from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "armour.h"
#include "model.h"

namespace {

constexpr std::string_view kKeys[] = {"swordfish", "", "key", "other"};

std::vector<std::string> SplitAtLineFeeds(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// The payload that carries `lines` (label, stamp, text lines, final line) word for word.
std::string Payload(std::uint16_t pass, const std::vector<std::string>& lines) {
    std::string bytes;
    const auto word = [&bytes](unsigned w) {
        bytes.push_back(static_cast<char>(w & 0xFF));
        bytes.push_back(static_cast<char>((w >> 8) & 0xFF));
    };
    const auto chars = [&](const std::string& line) {
        for (const char c : line) word(static_cast<unsigned char>(c) + pass);
    };
    word(pass + 3u);
    word(pass + 16u);
    chars(lines[0]);
    word(pass + 255u);
    chars(lines[1]);
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        chars(lines[i]);
        word(vorn::armour::kLineEndWord);
    }
    chars(lines.back());
    word(vorn::armour::kEndWord);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorn;
    if (size < 1) return 0;
    const std::string_view key = kKeys[data[0] % std::size(kKeys)];
    const std::uint16_t pass = armour::PassValue(key);
    const std::vector<std::string> lines =
        SplitAtLineFeeds(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    const model::ReferenceBlock block =
        model::ReferenceReadBlock(std::vector<std::string_view>(lines.begin(), lines.end()));
    model::ReferencePayload plain;
    plain.status = block.status;
    if (block.status == armour::Status::kOk) plain = model::ReferenceReadPayload(pass, block.bytes);

    const armour::Decrypted read = armour::Decrypt(lines, key);
    if (plain.status == armour::Status::kOk) {
        if (read.status != armour::Status::kOk || read.lines != plain.lines) std::abort();
        if (read.repairs.any()) std::abort();
        return 0;
    }
    if (plain.status == armour::Status::kWrongKey && read.status != armour::Status::kWrongKey)
        std::abort();
    if (read.status == armour::Status::kOk) {
        // Only the U+FFFD marks of a partial reading stand for what is not there.
        if (read.repairs.lost != 0 || read.lines.size() < 3) std::abort();
        const model::ReferencePayload again =
            model::ReferenceReadPayload(pass, Payload(pass, read.lines));
        if (again.status != armour::Status::kOk || again.lines != read.lines) std::abort();
    } else if (read.status == armour::Status::kPartial) {
        if (read.repairs.lost == 0 || read.repairs.lost_lines.empty()) std::abort();
    } else if (!read.lines.empty() && read.status != armour::Status::kRanOut) {
        std::abort();
    }
    return 0;
}
