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
#include "lost_bytes.h"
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
        case armour::Status::kDamaged:
            return QStringLiteral("The encrypted message is damaged and cannot be read.");
        default:
            return {};
    }
}

// The information message for a damaged block read in part: how many characters are
// marked and on which of the editor's lines.
QString LossMessage(const armour::Repairs& repairs) {
    // A long list says little more than its start.
    constexpr qsizetype kListed = 10;
    QStringList lines;
    for (const std::size_t index : repairs.lost_lines) lines << QString::number(index + 1);
    const qsizetype more = lines.size() - kListed;
    if (more > 0) {
        lines = lines.mid(0, kListed);
        lines.last() += QStringLiteral(" and %1 more").arg(more);
    }
    return QStringLiteral(
               "The encrypted message was damaged: %1 %2 could not be recovered, "
               "on %3 %4.\n\nEach is marked \uFFFD in the text.")
        .arg(repairs.lost)
        .arg(repairs.lost == 1 ? QStringLiteral("character") : QStringLiteral("characters"))
        .arg(lines.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(lines.join(QStringLiteral(", ")));
}

// The editor's lines read again as a damaged block, after the plain reading of the
// scratch files gave `plain`. The editor keeps its text unless something was read.
bool DecryptDamaged(TForm1& form, const std::vector<std::string>& lines,
                    const std::vector<quint16>& passes, armour::Status plain) {
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const armour::Decrypted read = armour::Recover(views, passes, plain);
    switch (read.status) {
        case armour::Status::kOk:
        case armour::Status::kPartial:
            form.LoadEditorText(scratch::EditorText(read.lines));
            form.SetStatusText(QStringLiteral("Message decrypted."));
            if (read.status == armour::Status::kPartial)
                form.ShowInformation(LossMessage(read.repairs));
            return true;
        case armour::Status::kWrongKey:
            form.ShowInformation(Message(read.status));
            form.SetStatusText(QStringLiteral("Access denied."));
            return false;
        case armour::Status::kRanOut:
        case armour::Status::kNoKeyCheck:
            throw files::FileError(files::kReadBeyondEnd);
        default:
            form.ShowInformation(Message(armour::Status::kDamaged));
            form.SetStatusText(QStringLiteral("Message damaged."));
            return false;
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

// Says which character of the lines `pass` would turn into a line end or the end of
// the text, the first one; nothing when it carries them all.
std::optional<QString> CharacterTheKeyLoses(quint16 pass, const std::vector<std::string>& lines) {
    if (!armour::PassCanLoseBytes(pass)) return std::nullopt;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QByteArray bytes = QByteArray::fromStdString(lines[i]);
        std::size_t at = armour::FirstLostByte(pass, lines[i]);
        if (at == std::string_view::npos) continue;
        const bool textEnd = armour::LostByteMeaning(pass, static_cast<std::uint8_t>(bytes[at])) ==
                             armour::LostAs::kTextEnd;
        while (at > 0 && (static_cast<uchar>(bytes[at]) & 0xC0) == 0x80) --at;  // its first byte
        // A character is at most 4 bytes; what follows it in them is dropped.
        const QString from = QString::fromUtf8(bytes.mid(static_cast<qsizetype>(at), 4));
        const bool pair = from.size() > 1 && from[0].isHighSurrogate() && from[1].isLowSurrogate();
        const QString character = from.left(pair ? 2 : 1);
        const char32_t code = pair ? QChar::surrogateToUcs4(from[0], from[1]) : from[0].unicode();
        const QString shown = QString::asprintf("U+%04X", static_cast<unsigned>(code));
        const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
        return QStringLiteral(
                   "Line %1 holds the character %2, which this key would turn into "
                   "%3.\n\nNothing was encrypted. Please try another key.")
            .arg(QString::number(i + 1),
                 control ? shown : QStringLiteral("\u201C%1\u201D (%2)").arg(character, shown),
                 textEnd ? QStringLiteral("the end of the text") : QStringLiteral("a line break"));
    }
    return std::nullopt;
}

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
bool TForm1::BlockFitsEditor(const QByteArray& label, const std::vector<std::string>& lines) {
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
    SetBusyCursor(true);
    const AtExit cursors([this] { SetBusyCursor(false); });
    const std::vector<std::string> lines = scratch::Utf8Lines(EditorLines());
    if (!BlockFitsEditor(label, lines)) return;
    const quint16 pass = GetPassValue(key);
    // A block that would lose text is not made; the editor keeps its text.
    if (const std::optional<QString> lost = CharacterTheKeyLoses(pass, lines)) {
        ShowInformation(*lost);
        return;
    }
    SetStatusText(QStringLiteral("Encrypting ..."));
    DrawBusyImage();
    const AtExit busy_image([this] { EraseBusyImage(); });
    auto markers = armour::RandomMarkers::FromClock();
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
    const std::vector<quint16> passes = PassValues(*this, key);
    // A block that only a damaged block's reading finds, or whose payload is out of shape,
    // is read again from the editor's lines; the scratch files go either way.
    const auto damaged = [&](armour::Status plain) {
        decoded.Close();
        text.Close();
        names.Remove();
        return DecryptDamaged(*this, lines, passes, plain);
    };
    const armour::Status block = scratch::WriteDecodedFile(names, decoded, lines);
    text.Create(scratch::kTextFile);
    names.Created(scratch::kTextFile);
    if (block != armour::Status::kOk) return damaged(block);
    decoded.Open(scratch::kDecodedFile, 2);
    scratch::TextSink lines_file(text);
    armour::PayloadReader payload(passes, lines_file);
    if (!FittingPass(*this, decoded, payload)) {
        // The lead word does not fit the key check word: the block's start is damaged.
        if (!payload.in_shape()) return damaged(armour::Status::kDamaged);
        ShowInformation(Message(armour::Status::kWrongKey));
        SetStatusText(QStringLiteral("Access denied."));
        decoded.Close();
        text.Close();
        names.Remove();
        return false;
    }
    // The key fitted but the stream ends inside its head: the text stays as it was.
    const armour::Status read = scratch::WriteLinesFile(decoded, text, payload);
    if (read == armour::Status::kDamaged) return damaged(read);
    if (read != armour::Status::kOk) throw files::FileError(files::kReadBeyondEnd);
    LoadEditorText(scratch::ReadEditorText(text));
    SetStatusText(QStringLiteral("Message decrypted."));
    names.Remove();
    return true;
}
