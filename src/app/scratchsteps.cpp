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

constexpr std::size_t kChunkRecords = 64 * 1024;

class RecordSink final : public armour::ByteSink {
public:
    explicit RecordSink(files::RecordFile& file) : file_(file) {}
    void Write(std::string_view bytes) override { file_.Write(bytes); }

private:
    files::RecordFile& file_;
};

class TextSink final : public armour::ByteSink, public armour::LineSink {
public:
    explicit TextSink(files::TextFile& file) : file_(file) {}
    void Write(std::string_view bytes) override { file_.Write(bytes); }
    void Line(std::string_view line) override { file_.WriteLine(line); }

private:
    files::TextFile& file_;
};

class EditorTextSink final : public armour::LineSink {
public:
    void Line(std::string_view line) override {
        if (cut_) return;
        if (const std::size_t zero = line.find('\0'); zero != std::string_view::npos) {
            line = line.substr(0, zero);
            cut_ = true;
        }
        text_ +=
            text::DecodeBytes(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
        if (!cut_) text_ += u'\n';
    }
    [[nodiscard]] QString Take() { return std::move(text_); }

private:
    QString text_;
    bool cut_ = false;
};

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsHeaderLine(std::string_view line) {
    const std::string_view header = armour::kHeaderLine;
    if (line.size() != header.size()) return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (AsciiLower(line[i]) != AsciiLower(header[i])) return false;
    }
    return true;
}

}  // namespace

ScratchNames::~ScratchNames() {
    for (const std::string& name : names_) files::TryDelete(name);
}

void ScratchNames::Remove() {
    std::string failures;
    for (const std::string& name : names_) {
        if (files::TryDelete(name) || errno == ENOENT) continue;
        const int error = errno;
        std::error_code ignored;
        const std::filesystem::path full = std::filesystem::absolute(name, ignored);
        if (!failures.empty()) failures += '\n';
        failures += "Cannot delete file \"" + (full.empty() ? name : full.string()) + "\". " +
                    std::strerror(error) + '.';
    }
    names_.clear();
    if (!failures.empty()) throw std::runtime_error(failures);
}

void WritePayloadFile(ScratchNames& scratch, files::RecordFile& payload, std::uint16_t pass,
                      std::string_view label, std::string_view stamp, const QStringList& lines) {
    payload.Create(kPayloadFile, 2);
    scratch.Created(kPayloadFile);
    RecordSink sink(payload);
    armour::PayloadWriter writer(pass, sink);
    writer.WriteHead(label, stamp);
    for (const QString& line : lines) writer.WriteLine(View(line.toUtf8()));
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

armour::Status FindBlock(const std::vector<std::string>& lines) {
    auto line = lines.begin();
    while (line != lines.end() && !IsHeaderLine(*line)) ++line;
    if (line == lines.end()) return armour::Status::kNoBlock;
    while (++line != lines.end()) {
        if (*line == armour::kTrailerLine) return armour::Status::kOk;
    }
    return armour::Status::kIncomplete;
}

void WriteDecodedFile(ScratchNames& scratch, files::RecordFile& decoded,
                      const std::vector<std::string>& lines) {
    decoded.Create(kDecodedFile, 1);
    scratch.Created(kDecodedFile);
    RecordSink sink(decoded);
    armour::BlockReader reader(sink);
    for (auto line = lines.begin(); line != lines.end() && !reader.done(); ++line) {
        reader.AddLine(*line);
    }
    (void)reader.Finish();  // FindBlock found it complete
    decoded.Close();
}

std::vector<QByteArray> CandidateKeys(const QByteArray& key) {
    std::vector<QByteArray> keys{key};
    QByteArray legacy;
    const QString text = QString::fromUtf8(key);
    if (text.toUtf8() == key && text::EncodeWindows1252(text, &legacy) && legacy != key) {
        keys.push_back(legacy);
    }
    return keys;
}

std::optional<std::size_t> CheckKey(files::RecordFile& decoded,
                                    const std::vector<std::uint16_t>& passes, char (&head)[4]) {
    decoded.ReadExact(head, 2);
    const auto check = static_cast<std::uint16_t>(static_cast<unsigned char>(head[2]) |
                                                  (static_cast<unsigned char>(head[3]) << 8));
    for (std::size_t i = 0; i < passes.size(); ++i) {
        if (static_cast<std::uint16_t>(check - passes[i]) == 16) return i;
    }
    return std::nullopt;
}

armour::Status WriteLinesFile(files::RecordFile& decoded, files::TextFile& text, std::uint16_t pass,
                              std::string_view head) {
    TextSink sink(text);
    armour::PayloadReader reader(pass, sink);
    reader.Write(head);
    std::string chunk(2 * kChunkRecords, '\0');
    while (!reader.done()) {
        const std::size_t words = decoded.Read(chunk.data(), kChunkRecords);
        if (words == 0) break;
        reader.Write(std::string_view(chunk.data(), 2 * words));
    }
    const armour::Status status = reader.Finish();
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

std::uint64_t BlockCharacters(std::size_t label_bytes, const QStringList& lines) {
    std::uint64_t carried = 0;
    std::uint64_t text_bytes = 0;
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8();
        const auto size = static_cast<std::uint64_t>(bytes.size());
        text_bytes += size;
        if (size <= armour::kMaxLineBytes) {
            ++carried;
        } else if (size <= armour::kLineSegmentBytes) {
            std::string_view rest = View(bytes);
            const bool utf8 = armour::IsValidUtf8(rest);
            while (!rest.empty()) {
                rest.remove_prefix(armour::FirstPieceLength(rest, utf8));
                ++carried;
            }
        } else {
            // Every piece but the last of a segment holds at least kMaxLineBytes - 3
            // bytes (a cut backs off to a character boundary by at most 3).
            const std::uint64_t segments = size / armour::kLineSegmentBytes + 1;
            carried += size / (armour::kMaxLineBytes - 3) + segments;
        }
    }
    const std::size_t payload = armour::PayloadSize(label_bytes, static_cast<std::size_t>(carried),
                                                    static_cast<std::size_t>(text_bytes));
    return armour::BlockSize(payload, 1);
}

}  // namespace vorn::scratch
