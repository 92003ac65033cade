// Throughput of the armour in MB of text per second: the whole-buffer calls and the
// streaming chains that vorn-armour runs, over short lines, long lines and paragraphs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "armour.h"
#include "sample_text.h"

namespace vorn::bench {
namespace {

namespace ar = vorn::armour;

constexpr std::string_view kKey = "correct horse battery staple";
constexpr std::string_view kStamp = "12/31/99 - 11:59:59";
constexpr std::size_t kReadChunk = 64 * 1024;  // what one read of standard input gives

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    ar::LinesSink sink(lines);
    ar::LineSplitter splitter(sink);
    splitter.Write(text);
    splitter.Finish();
    return lines;
}

// One text and its block, kept while the benchmarks of that text run.
struct Sample {
    Layout layout;
    std::size_t size;
    std::string text;
    std::vector<std::string> lines;
    std::string block;
    std::vector<std::string> block_lines;
    // What decoding gives back: long lines come back as several.
    std::size_t decoded_lines = 0;
    std::size_t decoded_bytes = 0;  // with a line feed after each line
    bool round_trip = true;         // lines of at most 255 bytes came back exactly
};

const Sample& GetSample(Layout layout, std::size_t size) {
    static std::unique_ptr<Sample> current;
    if (!current || current->layout != layout || current->size != size) {
        current.reset();  // free the previous one first: 64 MB samples are large
        auto sample = std::make_unique<Sample>();
        sample->layout = layout;
        sample->size = size;
        sample->text = SampleText(layout, size);
        sample->lines = SplitLines(sample->text);
        ar::RandomMarkers markers(7);
        sample->block = ar::Encrypt(sample->lines, kKey, kStamp, markers, "\n");
        sample->block_lines = SplitLines(sample->block);
        const ar::Decrypted decrypted = ar::Decrypt(sample->block_lines, kKey);
        sample->decoded_lines = decrypted.lines.size();
        for (const std::string& line : decrypted.lines) sample->decoded_bytes += line.size() + 1;
        if (layout != Layout::kParagraphs) {
            sample->round_trip =
                decrypted.lines.size() == sample->lines.size() + 3 &&
                std::equal(sample->lines.begin(), sample->lines.end(), decrypted.lines.begin() + 2);
        }
        current = std::move(sample);
    }
    return *current;
}

// Stands in for standard output: counts what it is given.
class CountingSink final : public ar::ByteSink {
public:
    void Write(std::string_view bytes) override {
        bytes_ += bytes.size();
        if (!bytes.empty()) check_ += static_cast<unsigned char>(bytes.back());
    }
    std::uint64_t bytes_ = 0;
    std::uint64_t check_ = 0;
};

// Decoded lines written out as vorn-armour decrypt does, into a reused buffer.
class LineOutput final : public ar::LineSink {
public:
    void Line(std::string_view line) override {
        buffer_.append(line).push_back('\n');
        if (buffer_.size() >= kReadChunk) Drain();
    }
    void Drain() {
        bytes_ += buffer_.size();
        buffer_.clear();
    }
    std::string buffer_;
    std::uint64_t bytes_ = 0;
};

void EncryptWhole(benchmark::State& state, Layout layout, std::size_t size) {
    const Sample& s = GetSample(layout, size);
    if (!s.round_trip) state.SkipWithError("the sample text does not come back");
    ar::RandomMarkers markers(1);
    for (auto _ : state) {
        std::string block = ar::Encrypt(s.lines, kKey, kStamp, markers, "\n");
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

// What vorn-armour encrypt runs: standard input in chunks -> payload -> block ->
// standard output.
void EncryptStream(benchmark::State& state, Layout layout, std::size_t size) {
    const Sample& s = GetSample(layout, size);
    ar::RandomMarkers markers(1);
    for (auto _ : state) {
        CountingSink out;
        ar::BlockWriter block(out, markers, "\n");
        ar::PayloadWriter payload(ar::PassValue(kKey), block);
        payload.WriteHead(ar::kPayloadLabel, kStamp);
        ar::TextWriter text(payload);
        std::string_view input = s.text;
        for (std::size_t at = 0; at < input.size(); at += kReadChunk) {
            text.Write(input.substr(at, kReadChunk));
        }
        text.Finish();
        payload.Close();
        block.Close();
        benchmark::DoNotOptimize(out.check_);
        if (out.bytes_ != s.block.size()) state.SkipWithError("block size differs");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

void DecryptWhole(benchmark::State& state, Layout layout, std::size_t size) {
    const Sample& s = GetSample(layout, size);
    for (auto _ : state) {
        ar::Decrypted result = ar::Decrypt(s.block_lines, kKey);
        if (result.status != ar::Status::kOk || result.lines.size() != s.decoded_lines) {
            state.SkipWithError("block did not decode");
        }
        benchmark::DoNotOptimize(result.lines.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

// What vorn-armour decrypt runs: standard input in chunks -> block bytes -> payload
// lines -> output.
void DecryptStream(benchmark::State& state, Layout layout, std::size_t size) {
    const Sample& s = GetSample(layout, size);
    for (auto _ : state) {
        LineOutput out;
        ar::PayloadReader payload(ar::PassValue(kKey), out);
        ar::BlockReader block(payload);
        ar::BlockTextReader lines(block);
        std::string_view input = s.block;
        for (std::size_t at = 0; at < input.size() && !block.done(); at += kReadChunk) {
            lines.Write(input.substr(at, kReadChunk));
        }
        lines.Finish();
        if (block.Finish() != ar::Status::kOk || payload.Finish() != ar::Status::kOk) {
            state.SkipWithError("block did not decode");
        }
        out.Drain();
        if (out.bytes_ != s.decoded_bytes) {
            state.SkipWithError("decoded text differs in size");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

// What vorn-armour decrypt runs on a block that mail damaged: a blank after every code
// line and one character inserted in every 100th. The plain reading fails and the kept
// input is read again as a damaged block. Counters: damaged spots, characters marked.
void DecryptDamaged(benchmark::State& state, Layout layout, std::size_t size) {
    const Sample& s = GetSample(layout, size);
    std::string input;
    std::size_t spots = 0;
    for (std::size_t i = 0; i < s.block_lines.size(); ++i) {
        std::string line = s.block_lines[i];
        if (i > 0 && i + 1 < s.block_lines.size()) {
            if (i % 100 == 0 && line.size() > 17) {
                line.insert(17, "#");
                ++spots;
            }
            line += ' ';
        }
        input.append(line).push_back('\n');
    }
    std::size_t lost = 0;
    for (auto _ : state) {
        LineOutput out;
        const std::vector<std::uint16_t> passes = {ar::PassValue(kKey)};
        ar::PayloadReader payload(passes, out);
        ar::BlockReader block(payload);
        ar::BlockTextReader lines(block);
        for (std::size_t at = 0; at < input.size() && !block.done(); at += kReadChunk) {
            lines.Write(std::string_view(input).substr(at, kReadChunk));
        }
        lines.Finish();
        ar::Status status = block.Finish();
        if (status == ar::Status::kOk) status = payload.Finish();
        if (status == ar::Status::kOk) state.SkipWithError("the damage was not seen");
        std::vector<std::string_view> views;
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t end = input.find('\n', at);
            views.push_back(std::string_view(input).substr(at, end - at));
            at = end + 1;
        }
        const ar::Decrypted read = ar::Recover(views, passes, status);
        if (read.status != ar::Status::kOk && read.status != ar::Status::kPartial)
            state.SkipWithError("not repaired");
        lost = read.repairs.lost;
        benchmark::DoNotOptimize(read.lines.data());
    }
    state.counters["spots"] = static_cast<double>(spots);
    state.counters["marked"] = static_cast<double>(lost);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

void Warm() {
    const std::vector<std::string> lines = SplitLines(SampleText(Layout::kShortLines, 4 << 20));
    ar::RandomMarkers markers(3);
    const std::string block = ar::Encrypt(lines, kKey, kStamp, markers, "\n");
    benchmark::DoNotOptimize(ar::Decrypt(SplitLines(block), kKey).lines.size());
}

void RegisterAll() {
    struct Size {
        const char* name;
        std::size_t bytes;
    };
    const Size sizes[] = {{"1KB", 1024}, {"1MB", 1024 * 1024}, {"64MB", 64 * 1024 * 1024}};
    const Layout layouts[] = {Layout::kShortLines, Layout::kLongLines, Layout::kParagraphs};
    using Fn = void (*)(benchmark::State&, Layout, std::size_t);
    struct Op {
        const char* name;
        Fn fn;
    };
    const Op ops[] = {{"encrypt", EncryptWhole},
                      {"encrypt_stream", EncryptStream},
                      {"decrypt", DecryptWhole},
                      {"decrypt_stream", DecryptStream}};
    // Grouped by text, so each sample is made once.
    for (Layout layout : layouts) {
        for (const Size& size : sizes) {
            for (const Op& op : ops) {
                const std::string name =
                    std::string(op.name) + "/" + LayoutName(layout) + "/" + size.name;
                auto* b = benchmark::RegisterBenchmark(name.c_str(), op.fn, layout, size.bytes);
                if (size.bytes >= 64 * 1024 * 1024) {
                    b->Iterations(4)->Unit(benchmark::kMillisecond);
                } else if (size.bytes >= 1024 * 1024) {
                    b->MinTime(0.2)->Unit(benchmark::kMicrosecond);
                } else {
                    b->MinTime(0.1)->Unit(benchmark::kMicrosecond);
                }
            }
        }
    }

    benchmark::RegisterBenchmark("decrypt_damaged/short/1MB", DecryptDamaged, Layout::kShortLines,
                                 std::size_t{1024 * 1024})
        ->MinTime(0.5)
        ->Unit(benchmark::kMillisecond);

    // The streaming chains once more in every form of the hot loops the processor runs.
    const ar::Isa best = ar::ActiveIsa();
    const std::pair<ar::Isa, const char*> isas[] = {{ar::Isa::kPortable, "portable"},
                                                    {ar::Isa::kSse2, "sse2"},
                                                    {ar::Isa::kAvx2, "avx2"},
                                                    {ar::Isa::kAvx512, "avx512"}};
    for (const auto& [isa, isa_name] : isas) {
        if (!ar::SelectIsa(isa)) continue;
        for (const Op& op : {ops[1], ops[3]}) {
            const std::string name = std::string("isa/") + isa_name + "/" + op.name + "/short/1MB";
            benchmark::RegisterBenchmark(name.c_str(),
                                         [isa = isa, fn = op.fn, best](benchmark::State& state) {
                                             ar::SelectIsa(isa);
                                             fn(state, Layout::kShortLines, 1024 * 1024);
                                             ar::SelectIsa(best);
                                         })
                ->MinTime(0.2)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    ar::SelectIsa(best);
}

}  // namespace
}  // namespace vorn::bench

int main(int argc, char** argv) {
    // One untimed round first, so the first figures do not carry the cost of faulting in
    // the allocator's memory and of waking the processor's wide vector units.
    vorn::bench::Warm();
    vorn::bench::RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
