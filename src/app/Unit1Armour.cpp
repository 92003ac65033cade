// The armour commands of the main window. The codec does the armour; the scratch
// files go through the file layer. The editor's text is replaced only once the whole
// result has been read back, so a failure never costs the user the text.
#include <QByteArray>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "Unit2.h"
#include "armour.h"
#include "filelayer.h"
#include "text.h"

namespace armour = vorn::armour;
namespace files = vorn::files;

namespace {

// Bare names: the scratch files lie in the current directory.
const std::string kPayloadFile = "encrypt.tmp";
const std::string kDecodedFile = "decrypt.tmp";
const std::string kTextFile = "textbuf.tmp";
constexpr std::size_t kChunkRecords = 64 * 1024;

QString Message(armour::Status status) {
    const std::string_view text = armour::StatusMessage(status);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Runs `action` when the scope ends, however it ends.
template <typename Action>
class AtExit {
public:
    explicit AtExit(Action action) : action_(std::move(action)) {}
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;
    ~AtExit() { action_(); }

private:
    Action action_;
};

// The scratch files a command created; they hold the user's text, so they are deleted
// when the command ends, whether it succeeded or failed. Declare it before the files
// so that they are closed first.
class ScratchNames {
public:
    ScratchNames() = default;
    ScratchNames(const ScratchNames&) = delete;
    ScratchNames& operator=(const ScratchNames&) = delete;
    ~ScratchNames() {
        for (const std::string& name : names_) files::TryDelete(name);
    }
    void Created(const std::string& name) { names_.push_back(name); }

private:
    std::vector<std::string> names_;
};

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

// Collects decoded lines as editor text: each line as UTF-8 when it is valid UTF-8,
// else as Windows-1252, every line ended by a line break. Like loading a file, the
// text ends at its first byte 0.
class EditorTextSink final : public armour::LineSink {
public:
    void Line(std::string_view line) override {
        if (cut_) return;
        if (const std::size_t zero = line.find('\0'); zero != std::string_view::npos) {
            line = line.substr(0, zero);
            cut_ = true;
        }
        text_ += vorn::text::DecodeBytes(
            QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
        if (!cut_) text_ += u'\n';
    }
    [[nodiscard]] QString Take() { return std::move(text_); }

private:
    QString text_;
    bool cut_ = false;
};

// The editor text held by a scratch text file.
QString ReadEditorText(const std::string& name) {
    const std::string bytes = files::ReadWholeFile(name);
    EditorTextSink text;
    armour::LineSplitter lines(text);
    lines.Write(bytes);
    lines.Finish();
    return text.Take();
}

std::vector<std::string> Utf8Lines(const QStringList& lines) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines) out.push_back(line.toStdString());
    return out;
}

bool IsHeaderLine(std::string_view line) {
    constexpr std::string_view header = armour::kHeaderLine;
    if (line.size() != header.size()) return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(line[i]) != lower(header[i])) return false;
    }
    return true;
}

// Whether the lines hold a block: a header line (letter case ignored) with an exact
// trailer line below it.
armour::Status FindBlock(const std::vector<std::string>& lines) {
    auto line = lines.begin();
    while (line != lines.end() && !IsHeaderLine(*line)) ++line;
    if (line == lines.end()) return armour::Status::kNoBlock;
    while (++line != lines.end()) {
        if (*line == armour::kTrailerLine) return armour::Status::kOk;
    }
    return armour::Status::kIncomplete;
}

// The pass values to try for a key: its own bytes, then, for a key beyond ASCII, its
// Windows-1252 bytes, so that a block made on a Windows-1252 system opens too.
std::vector<quint16> CandidatePasses(const TForm1& form, const QByteArray& key) {
    std::vector<quint16> passes{form.GetPassValue(key)};
    QByteArray legacy;
    const QString text = QString::fromUtf8(key);
    if (text.toUtf8() == key && vorn::text::EncodeWindows1252(text, &legacy) && legacy != key) {
        const quint16 pass = form.GetPassValue(legacy);
        if (pass != passes.front()) passes.push_back(pass);
    }
    return passes;
}

// Reads the lead and key check words; the pass value that fits, or none.
std::optional<quint16> CheckKey(files::RecordFile& payload, const std::vector<quint16>& passes,
                                char (&head)[4]) {
    payload.ReadExact(head, 2);
    const auto check = static_cast<quint16>(static_cast<unsigned char>(head[2]) |
                                            (static_cast<unsigned char>(head[3]) << 8));
    for (const quint16 pass : passes) {
        if (static_cast<quint16>(check - pass) == 16) return pass;
    }
    return std::nullopt;
}

// Runs the key entry dialog; the key, or nothing when it was not closed with OK.
std::optional<QString> AskKey(TForm1* owner, const QString* prompt) {
    auto dialog = std::make_unique<TForm2>(owner);
    if (prompt != nullptr) dialog->Label1->setText(*prompt);
    dialog->Edit1->setFocus();
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    QString key = dialog->Edit1->text();
    dialog.reset();
    // Let the window take back the place and the focus of the closed dialog before the
    // command holds the event loop; else a long command shows the dialog's ghost, and
    // the late repaint would wipe the busy image. Input waits until the command ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return key;
}

// The payload stream of the lines into "encrypt.tmp", one 2-byte record per word.
void WritePayloadFile(ScratchNames& scratch, files::RecordFile& payload, quint16 pass,
                      const QByteArray& label, const QStringList& lines) {
    payload.Create(kPayloadFile, 2);
    scratch.Created(kPayloadFile);
    RecordSink sink(payload);
    armour::PayloadWriter writer(pass, sink);
    writer.WriteHead(View(label), View(vorn::text::StampTextNow().toUtf8()));
    for (const QString& line : lines) writer.WriteLine(View(line.toUtf8()));
    writer.Close();
    payload.Close();
}

// The bytes of "encrypt.tmp", its size taken once, as a block into "textbuf.tmp".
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

// The code lines of the block into "decrypt.tmp", made even in length.
void WriteDecodedFile(ScratchNames& scratch, files::RecordFile& decoded,
                      const std::vector<std::string>& lines) {
    decoded.Create(kDecodedFile, 1);
    scratch.Created(kDecodedFile);
    RecordSink sink(decoded);
    armour::BlockReader reader(sink);
    for (auto line = lines.begin(); line != lines.end() && !reader.done(); ++line) {
        reader.AddLine(*line);
    }
    (void)reader.Finish();  // the block was found complete before
    decoded.Close();
}

// The rest of the payload after its key check into "textbuf.tmp", line by line.
armour::Status WriteLinesFile(files::RecordFile& decoded, files::TextFile& text, quint16 pass,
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

}  // namespace

quint16 TForm1::GetPassValue(const QByteArray& key) const {
    return armour::PassValue(View(key));
}

void TForm1::Encrypt1Click(QObject* /*Sender*/) {
    if (const auto key = AskKey(this, nullptr)) {
        Encrypt(key->toUtf8(), QByteArray(armour::kPayloadLabel.data(),
                                          static_cast<qsizetype>(armour::kPayloadLabel.size())));
    }
}

void TForm1::Encrypt(const QByteArray& key, const QByteArray& label) {
    SetBusyCursor(true);
    const AtExit cursors([this] { SetBusyCursor(false); });
    SetStatusText(QStringLiteral("Encrypting ..."));
    DrawBusyImage();
    const AtExit busy_image([this] { EraseBusyImage(); });
    auto markers = armour::RandomMarkers::FromClock();
    const quint16 pass = GetPassValue(key);

    ScratchNames scratch;  // before the files: they are closed before it deletes them
    files::RecordFile payload;
    files::TextFile block;
    WritePayloadFile(scratch, payload, pass, label, EditorLines());
    WriteBlockFile(scratch, payload, block, markers);
    LoadEditorText(ReadEditorText(kTextFile));
    EraseBusyImage();
    SetStatusText(QStringLiteral("Encryption done"));
}

void TForm1::Decrypt1Click(QObject* /*Sender*/) {
    const QString prompt = QStringLiteral("Please enter the Decryption key");
    if (const auto key = AskKey(this, &prompt)) Decrypt(key->toUtf8());
}

bool TForm1::Decrypt(const QByteArray& key) {
    SetBusyCursor(true);
    const AtExit cursors([this] { SetBusyCursor(false); });
    const std::vector<std::string> lines = Utf8Lines(EditorLines());
    if (const armour::Status found = FindBlock(lines); found != armour::Status::kOk) {
        ShowInformation(Message(found));
        return false;
    }
    SetStatusText(QStringLiteral("Decrypting ..."));
    DrawBusyImage();
    const AtExit busy_image([this] { EraseBusyImage(); });

    ScratchNames scratch;  // before the files: they are closed before it deletes them
    files::RecordFile decoded;
    files::TextFile text;
    WriteDecodedFile(scratch, decoded, lines);
    text.Create(kTextFile);
    scratch.Created(kTextFile);
    decoded.Open(kDecodedFile, 2);
    char head[4];
    std::optional<quint16> pass;
    try {
        pass = CheckKey(decoded, CandidatePasses(*this, key), head);
    } catch (const files::FileError& e) {
        // No key check word to test the key against.
        if (e.code() == files::kReadBeyondEnd) SetStatusText(QStringLiteral("Access denied."));
        throw;
    }
    if (!pass) {
        ShowInformation(Message(armour::Status::kWrongKey));
        SetStatusText(QStringLiteral("Access denied."));
        return false;
    }
    // A stream that ends inside its head after the key fitted: the text stays as it was.
    if (WriteLinesFile(decoded, text, *pass, std::string_view(head, sizeof head)) !=
        armour::Status::kOk) {
        throw files::FileError(files::kReadBeyondEnd);
    }
    LoadEditorText(ReadEditorText(kTextFile));
    SetStatusText(QStringLiteral("Message decrypted."));
    return true;
}
