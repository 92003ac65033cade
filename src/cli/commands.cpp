#include "commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
        case Status::kDamaged:
            return "The encrypted message is damaged and cannot be read.";
        case Status::kOk:
        case Status::kPartial:
            break;
    }
    return {};
}

void Report(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
}

// "1 line", "12 lines".
std::string Count(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What the reading of a damaged block undid, in one line: "repaired: trailing blanks on
// 12 lines, 1 added character dropped".
std::string RepairLine(const armour::Repairs& r) {
    std::string out;
    const auto add = [&out](std::size_t n, const std::string& text) {
        if (n == 0) return;
        out += out.empty() ? "repaired: " : ", ";
        out += text;
    };
    add(r.trailing_blanks, "trailing blanks on " + Count(r.trailing_blanks, "line", "lines"));
    add(r.blank_lines, Count(r.blank_lines, "line", "lines") + " of blanks");
    add(r.quoted_lines, "quote marks or indentation on " + Count(r.quoted_lines, "line", "lines"));
    add(r.entities, Count(r.entities, "HTML entity", "HTML entities"));
    add(r.no_break_spaces, Count(r.no_break_spaces, "no-break space", "no-break spaces"));
    add(r.stuffed_lines, "a blank before " + Count(r.stuffed_lines, "line", "lines"));
    add(r.restarts, Count(r.restarts, "cut-off copy", "cut-off copies") + " of the block skipped");
    add(r.dropped, Count(r.dropped, "added character", "added characters") + " dropped");
    add(r.restored, Count(r.restored, "lost character", "lost characters") + " restored");
    return out;
}

constexpr std::size_t kListedLines = 10;

// The losses of a partly recovered block, with the output lines that hold them.
std::string LossMessage(const armour::Repairs& r, bool full) {
    std::string out =
        "The encrypted message is damaged: " + Count(r.lost, "character", "characters") +
        " could not be recovered (";
    std::string lines;
    bool head = false;
    std::size_t listed = 0;
    for (const std::size_t index : r.lost_lines) {
        // Without --full the output starts at the first text line.
        if (!full && index < 2) {
            head = true;
            continue;
        }
        // A long list says little more than its start.
        if (++listed > kListedLines) continue;
        lines += lines.empty() ? "" : ", ";
        lines += std::to_string(full ? index + 1 : index - 1);
    }
    if (listed > kListedLines) lines += " and " + std::to_string(listed - kListedLines) + " more";
    if (!lines.empty()) out += (r.lost_lines.size() == 1 ? "line " : "lines ") + lines;
    if (head) out += std::string(lines.empty() ? "" : "; ") + "the label or stamp";
    return out + ").";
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
void ReportLostByte(const armour::LostByteAt& lost, std::uint16_t pass) {
    const bool text_end = armour::LostByteMeaning(pass, lost.byte) == armour::LostAs::kTextEnd;
    std::fprintf(stderr,
                 "vorn-armour: line %llu holds the byte 0x%02X, which this key would turn "
                 "into %s; nothing was written. Try another key.\n",
                 static_cast<unsigned long long>(lost.line), lost.byte,
                 text_end ? "the end of the text" : "a line break");
}

// The input's lines at CR LF, LF or a lone CR, as views into it.
std::vector<std::string_view> SplitInput(std::string_view input) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] != '\n' && input[i] != '\r') continue;
        out.push_back(input.substr(start, i - start));
        if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < input.size()) out.push_back(input.substr(start));
    return out;
}

// The input read again as a damaged block, after the plain reading gave `plain`.
int RecoverDecrypt(const Options& options, std::string_view input,
                   const std::vector<std::uint16_t>& passes, Status plain) {
    armour::Decrypted read = armour::Recover(SplitInput(input), passes, plain);
    if (read.status != Status::kOk && read.status != Status::kPartial) {
        Report(StatusMessage(read.status));
        return kExitNotDecrypted;
    }
    if (read.status == Status::kPartial) {
        Report(LossMessage(read.repairs, options.full));
        if (!options.salvage) {
            Report(
                "Nothing was written; --salvage writes the recovered text with each lost "
                "character marked \xEF\xBF\xBD.");
            return kExitNotDecrypted;
        }
    } else if (read.repairs.any()) {
        Report(RepairLine(read.repairs));
    }
    DecodedText text(options.full);
    for (const std::string& line : read.lines) text.Line(line);
    FdSink out(STDOUT_FILENO, std::string(kStdout));
    text.WriteTo(out);
    out.Flush();
    return read.status == Status::kPartial ? kExitSalvaged : kExitDone;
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
        armour::LostByteFinder finder(pass);
        armour::LostByteScanner scan(finder);
        // Read to the end even after a find, so a program writing into a pipe is never
        // cut off.
        ReadAll(STDIN_FILENO, kStdin, [&](std::string_view chunk) {
            if (finder.found()) return;
            scan.Write(chunk);
            if (!finder.found()) held->Write(chunk);
        });
        if (const std::optional<armour::LostByteAt>& lost = finder.found()) {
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
    const std::vector<std::uint16_t> passes = PassValues(key);

    DecodedText text(options.full);
    armour::PayloadReader payload(passes, text);
    armour::BlockReader block(payload);
    armour::BlockTextReader lines(block);
    // The input is read to its end even after the block, so a program writing into a
    // pipe is never cut off. A damaged block is read again: a regular file from where it
    // started, anything else (a pipe) from a copy kept as it comes.
    struct stat info {};
    const off_t start = ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)
                            ? ::lseek(STDIN_FILENO, 0, SEEK_CUR)
                            : off_t{-1};
    std::optional<PipeCopy> copy;
    if (start < 0) copy.emplace();
    ReadAll(STDIN_FILENO, kStdin, [&](std::string_view chunk) {
        if (copy) copy->Write(chunk);
        if (!block.done()) lines.Write(chunk);
    });
    lines.Finish();

    Status status = block.Finish();
    if (status == Status::kOk) status = payload.Finish();
    if (status == Status::kOk) {
        FdSink out(STDOUT_FILENO, std::string(kStdout));
        text.WriteTo(out);
        out.Flush();
        return kExitDone;
    }
    if (status == Status::kWrongKey) {
        Report(StatusMessage(status));
        return kExitNotDecrypted;
    }
    std::string input;
    if (copy) {
        std::optional<std::string> kept = copy->Take();
        if (!kept) {
            Report(StatusMessage(Status::kDamaged));
            Report("It could not be read again: " + copy->error());
            return kExitNotDecrypted;
        }
        input = std::move(*kept);
    } else {
        if (::lseek(STDIN_FILENO, start, SEEK_SET) != start) {
            Report(StatusMessage(Status::kDamaged));
            return kExitNotDecrypted;
        }
        ReadAll(STDIN_FILENO, kStdin, [&](std::string_view chunk) { input.append(chunk); });
    }
    return RecoverDecrypt(options, input, passes, status);
}

}  // namespace vorn::cli
