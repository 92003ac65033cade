/*
 * Runs the scratch file steps of the armour commands. For encryption, the payload stream of the
 * lines goes into a word record file, and that file is read back in fixed chunks through the block
 * writer into a text file. For decryption, the block's lines go into a record file, its first
 * words are used to check the key, and the rest streams through the payload reader into a text
 * file. The sinks let the file layer take the codec's bytes and lines. ScratchNames records each
 * file as it is created, so it can be deleted afterwards.
 */
#include "scratchsteps.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "text.h"

namespace vorn::scratch {
namespace {

// Records moved per read: bytes in WriteBlockFile, and two-byte words in WriteLinesFile, whose
// buffer is twice as long.
constexpr std::size_t kChunkRecords = 64 * 1024;

class RecordSink final : public armour::ByteSink {
public:
    explicit RecordSink(files::RecordFile& file) : file_(file) {}
    void Write(std::string_view bytes) override { file_.Write(bytes); }

private:
    files::RecordFile& file_;
};

class EditorTextSink final : public armour::LineSink {
public:
    void Line(std::string_view line) override {
        // After a byte 0 has been seen, every later line is dropped. For example, lines "ab",
        // "c\0d", "e" give "ab\nc".
        if (cut_) return;
        if (const std::size_t zero = line.find('\0'); zero != std::string_view::npos) {
            line = line.substr(0, zero);
            cut_ = true;
        }
        text_ +=
            text::DecodeBytes(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
        // The line that held the zero gets no break, so the text ends exactly at the zero.
        if (!cut_) text_ += u'\n';
    }
    [[nodiscard]] QString Take() { return std::move(text_); }

private:
    QString text_;
    bool cut_ = false;
};

}  // namespace

ScratchNames::~ScratchNames() {
    // The results are ignored, because an error is already being raised.
    for (const std::string& name : names_) files::TryDelete(name);
}

void ScratchNames::Remove() {
    std::string failures;
    for (const std::string& name : names_) {
        // A file that is already gone counts as deleted. Only errno from TryDelete is tested, so
        // it is read at once.
        if (files::TryDelete(name) || errno == ENOENT) continue;
        // Saved before absolute() and the string building, which may change errno.
        const int error = errno;
        std::error_code ignored;
        // The error_code overload does not throw; on failure the path is empty and the bare name
        // is reported.
        const std::filesystem::path full = std::filesystem::absolute(name, ignored);
        if (!failures.empty()) failures += '\n';
        failures += "Cannot delete file \"" + (full.empty() ? name : full.string()) + "\". " +
                    std::strerror(error) + '.';
    }
    // Cleared before throwing, so the destructor does not try the same files again.
    names_.clear();
    if (!failures.empty()) throw std::runtime_error(failures);
}

void WritePayloadFile(ScratchNames& scratch, files::RecordFile& payload, std::uint16_t pass,
                      std::string_view label, std::string_view stamp,
                      const std::vector<std::string>& lines) {
    // Record size 2: the payload is written as words.
    payload.Create(kPayloadFile, 2);
    scratch.Created(kPayloadFile);
    RecordSink sink(payload);
    armour::PayloadWriter writer(pass, sink);
    writer.WriteHead(label, stamp);
    for (const std::string& line : lines) writer.WriteLine(line);
    writer.Close();
    payload.Close();
}

void WriteBlockFile(ScratchNames& scratch, files::RecordFile& payload, files::TextFile& block,
                    armour::MarkerSource& markers) {
    payload.Open(kPayloadFile, 1);
    block.Create(kTextFile);
    scratch.Created(kTextFile);
    TextSink sink(block);
    armour::BlockWriter writer(sink, markers);
    std::string chunk(kChunkRecords, '\0');
    // The size is taken once and counted down, so the final chunk is only the remainder.
    for (std::uint64_t left = payload.Size(); left > 0;) {
        const std::size_t want =
            left < kChunkRecords ? static_cast<std::size_t>(left) : kChunkRecords;
        payload.ReadExact(chunk.data(), want);
        writer.Write(std::string_view(chunk.data(), want));
        left -= want;
    }
    writer.Close();
    block.Close();
    payload.Close();
}

std::vector<std::string> Utf8Lines(const QStringList& lines) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines) out.push_back(line.toStdString());
    return out;
}

armour::Status WriteDecodedFile(ScratchNames& scratch, files::RecordFile& decoded,
                                const std::vector<std::string>& lines) {
    decoded.Create(kDecodedFile, 1);
    scratch.Created(kDecodedFile);
    RecordSink sink(decoded);
    armour::BlockReader reader(sink);
    // Lines after the block's end are not fed to the reader.
    for (auto line = lines.begin(); line != lines.end() && !reader.done(); ++line) {
        reader.AddLine(*line);
    }
    const armour::Status status = reader.Finish();
    decoded.Close();
    return status;
}

std::optional<std::size_t> CheckKey(files::RecordFile& decoded, armour::PayloadReader& payload) {
    char word[2];
    while (!payload.key_checked()) {
        // One record is read into two bytes, so each record is one word.
        decoded.ReadExact(word, 1);
        payload.Write(std::string_view(word, sizeof word));
    }
    return payload.fitting_pass();
}

armour::Status WriteLinesFile(files::RecordFile& decoded, files::TextFile& text,
                              armour::PayloadReader& payload) {
    std::string chunk(2 * kChunkRecords, '\0');
    while (!payload.done()) {
        const std::size_t words = decoded.Read(chunk.data(), kChunkRecords);
        // Zero words means the file ended; Finish then reports whether the stream was complete.
        if (words == 0) break;
        payload.Write(std::string_view(chunk.data(), 2 * words));
    }
    const armour::Status status = payload.Finish();
    text.Close();
    decoded.Close();
    return status;
}

QString ReadEditorText(files::TextFile& file) {
    const std::string bytes = file.ReadBack();
    EditorTextSink text;
    armour::LineSplitter lines(text);
    lines.Write(bytes);
    lines.Finish();
    return text.Take();
}

QString EditorText(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        // The lines are joined with CRLF and no trailing break, so the splitter gives back each
        // line exactly.
        if (&line != &lines.front()) bytes += "\r\n";
        bytes += line;
    }
    EditorTextSink text;
    armour::LineSplitter split(text);
    split.Write(bytes);
    split.Finish();
    return text.Take();
}

// Sizes the block from byte and carried-line counts alone, before anything is written.
std::uint64_t BlockCharacters(std::size_t label_bytes, const std::vector<std::string>& lines) {
    std::uint64_t carried = 0;
    std::uint64_t text_bytes = 0;
    for (const std::string& line : lines) {
        text_bytes += line.size();
        carried += armour::CarriedLineCount(line);
    }
    const std::size_t payload = armour::PayloadSize(label_bytes, static_cast<std::size_t>(carried),
                                                    static_cast<std::size_t>(text_bytes));
    return armour::BlockSize(payload, 1);
}

}  // namespace vorn::scratch
