// The armour commands of the main window. The scratch file steps do the work; these
// methods ask for the key, show progress and replace the editor's text, which happens
// only once the whole result has been read back, so a failure never costs the text.
#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "armour.h"
#include "filelayer.h"
#include "scratchsteps.h"
#include "text.h"
#include "textfile.h"

namespace armour = vorn::armour;
namespace files = vorn::files;
namespace scratch = vorn::scratch;

namespace {

// The information message for a decryption that cannot go on.
QString Message(armour::Status status) {
    switch (status) {
        case armour::Status::kNoBlock:
            return QStringLiteral("No encrypted message found.\n\nAborting process...");
        case armour::Status::kIncomplete:
            return QStringLiteral(
                "Encrypted message is not complete\n\nor damadged. Please try again.");
        case armour::Status::kWrongKey:
            return QStringLiteral(" Access denied!\n\n Wrong decryption key entered.");
        default:
            return {};
    }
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

// The pass values of the key and of its other candidate, in the order they are tried.
std::vector<quint16> PassValues(const TForm1& form, const QByteArray& key) {
    std::vector<quint16> passes;
    for (const QByteArray& candidate : vorn::text::KeyCandidates(key)) {
        passes.push_back(form.GetPassValue(candidate));
    }
    return passes;
}

// Which of the pass values that `payload` was given fits the key check word, or none.
// With no key check word to test, the status panel reads "Access denied." before the
// read past the end is reported.
std::optional<std::size_t> FittingPass(TForm1& form, files::RecordFile& decoded,
                                       armour::PayloadReader& payload) {
    try {
        return scratch::CheckKey(decoded, payload);
    } catch (const files::FileError& e) {
        if (e.code() == files::kReadBeyondEnd) form.SetStatusText(QStringLiteral("Access denied."));
        throw;
    }
}

}  // namespace

// A block larger than the editor can hold could be shown and saved but never opened
// again, so such a text is refused before anything is touched.
bool TForm1::BlockFitsEditor(const QByteArray& label, const QStringList& lines) {
    const auto label_bytes = static_cast<std::size_t>(label.size());
    if (scratch::BlockCharacters(label_bytes, lines) <= vorn::textfile::kEditorCapacity)
        return true;
    ShowInformation(QStringLiteral(
        "The text is too long to encrypt in the window: its block would be larger than the "
        "editor can hold.\n\nUse the command-line tool vorn-armour for large texts."));
    return false;
}

quint16 TForm1::GetPassValue(const QByteArray& key) const {
    return armour::PassValue(
        std::string_view(key.constData(), static_cast<std::size_t>(key.size())));
}

void TForm1::Encrypt1Click(QObject* /*Sender*/) {
    if (const auto key = questions_->AskKey(QStringLiteral("Please enter an Encryption key"))) {
        Encrypt(key->toUtf8(), QByteArray(armour::kPayloadLabel.data(),
                                          static_cast<qsizetype>(armour::kPayloadLabel.size())));
    }
}

void TForm1::Encrypt(const QByteArray& key, const QByteArray& label) {
    const QStringList lines = EditorLines();
    if (!BlockFitsEditor(label, lines)) return;
    SetBusyCursor(true);
    const AtExit cursors([this] { SetBusyCursor(false); });
    SetStatusText(QStringLiteral("Encrypting ..."));
    DrawBusyImage();
    const AtExit busy_image([this] { EraseBusyImage(); });
    auto markers = armour::RandomMarkers::FromClock();
    const quint16 pass = GetPassValue(key);
    const QByteArray stamp = vorn::text::StampTextNow().toUtf8();

    scratch::ScratchNames names;  // declared first: the files are closed before deletion
    files::RecordFile payload;
    files::TextFile block;
    scratch::WritePayloadFile(names, payload, pass, label.toStdString(), stamp.toStdString(),
                              lines);
    scratch::WriteBlockFile(names, payload, block, markers);
    LoadEditorText(scratch::ReadEditorText(block));
    EraseBusyImage();
    SetStatusText(QStringLiteral("Encryption done"));
    names.Remove();
}

void TForm1::Decrypt1Click(QObject* /*Sender*/) {
    const QString prompt = QStringLiteral("Please enter the Decryption key");
    if (const auto key = questions_->AskKey(prompt)) Decrypt(key->toUtf8());
}

bool TForm1::Decrypt(const QByteArray& key) {
    SetBusyCursor(true);
    const AtExit cursors([this] { SetBusyCursor(false); });
    const std::vector<std::string> lines = scratch::Utf8Lines(EditorLines());
    if (const armour::Status found = armour::FindBlock(lines); found != armour::Status::kOk) {
        ShowInformation(Message(found));
        return false;
    }
    SetStatusText(QStringLiteral("Decrypting ..."));
    DrawBusyImage();
    const AtExit busy_image([this] { EraseBusyImage(); });

    scratch::ScratchNames names;  // declared first: the files are closed before deletion
    files::RecordFile decoded;
    files::TextFile text;
    scratch::WriteDecodedFile(names, decoded, lines);
    text.Create(scratch::kTextFile);
    names.Created(scratch::kTextFile);
    decoded.Open(scratch::kDecodedFile, 2);
    scratch::TextSink lines_file(text);
    armour::PayloadReader payload(PassValues(*this, key), lines_file);
    if (!FittingPass(*this, decoded, payload)) {
        ShowInformation(Message(armour::Status::kWrongKey));
        SetStatusText(QStringLiteral("Access denied."));
        decoded.Close();
        text.Close();
        names.Remove();
        return false;
    }
    // The key fitted but the stream ends inside its head: the text stays as it was.
    if (scratch::WriteLinesFile(decoded, text, payload) != armour::Status::kOk) {
        throw files::FileError(files::kReadBeyondEnd);
    }
    LoadEditorText(scratch::ReadEditorText(text));
    SetStatusText(QStringLiteral("Message decrypted."));
    names.Remove();
    return true;
}
