#include "commands.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "armour.h"
#include "held_input.h"
#include "io.h"
#include "key.h"
#include "lost_bytes.h"
#include "text.h"

namespace vorn::cli {
namespace {

using armour::Status;

constexpr std::string_view kStdin = "standard input";
constexpr std::string_view kStdout = "standard output";

std::string Key(const Options& options) {
    if (options.key_file) return ReadKeyFile(*options.key_file);
    if (auto typed = AskKeyOnTerminal()) return std::move(*typed);
    throw UsageError("no key: give --key-file FILE, or run on a terminal to type the key");
}

// Keeps the decoded lines as the output they become: each line and a line feed. The
// label and stamp lines are kept only for a full output.
class DecodedText final : public armour::LineSink {
public:
    explicit DecodedText(bool full) : full_(full) {}
    void Line(std::string_view line) override {
        if (full_ || lines_ >= 2) {
            text_.Append(line);
            text_.Append('\n');
        }
        ++lines_;
        last_empty_ = line.empty();
    }
    // The final line, empty after a well-formed payload, is written only when it
    // holds text or the output is full.
    void WriteTo(armour::ByteSink& out) {
        if (!full_ && lines_ > 2 && last_empty_) text_.DropLast();
        text_.WriteTo(out);
    }

private:
    bool full_;
    std::uint64_t lines_ = 0;
    bool last_empty_ = false;
    PiecewiseBuffer text_;
};

// The message for a decryption that found nothing to write; the same words the window
// shows in its information box.
std::string_view StatusMessage(Status status) {
    switch (status) {
        case Status::kNoBlock:
            return "No encrypted message found.\n\nAborting process...";
        case Status::kIncomplete:
            return "Encrypted message is not complete\n\nor damadged. Please try again.";
        case Status::kWrongKey:
            return " Access denied!\n\n Wrong decryption key entered.";
        case Status::kRanOut:
        case Status::kNoKeyCheck:
            return "Read beyond end of file";
        case Status::kOk:
            break;
    }
    return {};
}

void ReportStatus(Status status) {
    const std::string_view message = StatusMessage(status);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
}

// The pass values a block made with the key may carry: that of its bytes, and that of
// its Windows-1252 bytes when a Windows-1252 system made the block with the same key.
std::vector<std::uint16_t> PassValues(const std::string& key) {
    std::vector<std::uint16_t> passes;
    for (const QByteArray& candidate : text::KeyCandidates(QByteArray::fromStdString(key))) {
        passes.push_back(armour::PassValue(
            std::string_view(candidate.constData(), static_cast<std::size_t>(candidate.size()))));
    }
    return passes;
}

// Names the line and the byte that the key cannot carry.
void ReportLostByte(const LostByteAt& lost, std::uint16_t pass) {
    const bool text_end = armour::LostByteMeaning(pass, lost.byte) == armour::LostAs::kTextEnd;
    std::fprintf(stderr,
                 "vorn-armour: line %llu holds the byte 0x%02X, which this key would turn "
                 "into %s; nothing was written. Try another key.\n",
                 static_cast<unsigned long long>(lost.line), lost.byte,
                 text_end ? "the end of the text" : "a line break");
}

}  // namespace

int RunEncrypt(const Options& options) {
    const std::string key = Key(options);
    const std::uint16_t pass = armour::PassValue(key);
    // With a key that can lose bytes, the whole input is checked before the block is
    // begun, and read back from where it was held.
    std::optional<TemporaryFile> held;
    int input = STDIN_FILENO;
    std::string input_name(kStdin);
    if (armour::PassCanLoseBytes(pass)) {
        held.emplace();
        LostByteScan scan(pass);
        // Read to the end even after a find, so a program writing into a pipe is never
        // cut off.
        ReadAll(STDIN_FILENO, kStdin, [&](std::string_view chunk) {
            if (scan.found()) return;
            scan.Write(chunk);
            if (!scan.found()) held->Write(chunk);
        });
        if (const std::optional<LostByteAt>& lost = scan.found()) {
            ReportLostByte(*lost, pass);
            return kExitNotCarried;
        }
        input = held->Rewind();
        input_name = held->name();
    }
    const std::string stamp =
        options.stamp ? *options.stamp : text::StampTextNow().toUtf8().toStdString();
    armour::RandomMarkers markers =
        options.seed ? armour::RandomMarkers(*options.seed) : armour::RandomMarkers::FromClock();

    FdSink out(STDOUT_FILENO, std::string(kStdout));
    armour::BlockWriter block(out, markers, options.crlf ? "\r\n" : "\n");
    armour::PayloadWriter payload(pass, block);
    payload.WriteHead(armour::kPayloadLabel, stamp);
    armour::TextWriter text(payload);
    ReadAll(input, input_name, [&](std::string_view chunk) { text.Write(chunk); });
    text.Finish();
    payload.Close();
    block.Close();
    out.Flush();
    return kExitDone;
}

int RunDecrypt(const Options& options) {
    const std::string key = Key(options);

    DecodedText text(options.full);
    armour::PayloadReader payload(PassValues(key), text);
    armour::BlockReader block(payload);
    armour::BlockTextReader lines(block);
    // The input is read to its end even after the block, so a program writing into a
    // pipe is never cut off.
    ReadAll(STDIN_FILENO, kStdin, [&](std::string_view chunk) {
        if (!block.done()) lines.Write(chunk);
    });
    lines.Finish();

    Status status = block.Finish();
    if (status == Status::kOk) status = payload.Finish();
    if (status != Status::kOk) {
        ReportStatus(status);
        return kExitNotDecrypted;
    }
    FdSink out(STDOUT_FILENO, std::string(kStdout));
    text.WriteTo(out);
    out.Flush();
    return kExitDone;
}

}  // namespace vorn::cli
