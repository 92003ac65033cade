// How long the encryption and decryption commands take on 1 MB and 10 MB of editor
// text, phase by phase: reading the editor lines, the scratch files with the codec
// between them, and loading the result into the editor. Runs headless in a temporary
// current directory, in a window of the first-run size. Prints milliseconds.
//
// An editor lays its text out once, so the phases and the whole command run on two
// windows that hold the same text: one times the phases one after another, the way the
// command runs them, the other runs the command whole.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

#include "Unit1.h"
#include "armour.h"
#include "filelayer.h"
#include "sample_text.h"
#include "scratchsteps.h"

namespace {

const QByteArray kKey = "benchmark key";
const QByteArray kLabel = "Provenmarks";

struct Phases {
    double lines = 0;
    double scratch = 0;
    double load = 0;
    double total = 0;  // the command run whole
};

template <typename Action>
double Time(Action action) {
    QElapsedTimer timer;
    timer.start();
    action();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

std::unique_ptr<TForm1> Window(const QString& text) {
    auto form = std::make_unique<TForm1>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
    form->LoadEditorText(text);
    return form;
}

void Print(const char* command, std::size_t megabytes, const Phases& p) {
    std::printf("%-8s %3zu MB %12.0f %14.0f %10.0f %10.0f\n", command, megabytes, p.lines,
                p.scratch, p.load, p.total);
    std::fflush(stdout);
}

// The scratch file steps of the encryption, as the command runs them; the block text.
QString EncryptSteps(const QStringList& lines) {
    vorn::scratch::ScratchNames names;
    vorn::files::RecordFile payload;
    vorn::files::TextFile block;
    auto markers = vorn::armour::RandomMarkers::FromClock();
    vorn::scratch::WritePayloadFile(names, payload, vorn::armour::PassValue(kKey.toStdString()),
                                    kLabel.toStdString(), "12.12.26 - 16:09:24",
                                    vorn::scratch::Utf8Lines(lines));
    vorn::scratch::WriteBlockFile(names, payload, block, markers);
    return vorn::scratch::ReadEditorText(block);
}

// The scratch file steps of the decryption, as the command runs them; the decoded text.
QString DecryptSteps(const std::vector<std::string>& lines) {
    namespace scratch = vorn::scratch;
    if (vorn::armour::FindBlock(lines) != vorn::armour::Status::kOk) return {};
    scratch::ScratchNames names;
    vorn::files::RecordFile decoded;
    vorn::files::TextFile text;
    if (scratch::WriteDecodedFile(names, decoded, lines) != vorn::armour::Status::kOk) return {};
    text.Create(scratch::kTextFile);
    names.Created(scratch::kTextFile);
    decoded.Open(scratch::kDecodedFile, 2);
    scratch::TextSink lines_file(text);
    vorn::armour::PayloadReader payload(vorn::armour::PassValue(kKey.toStdString()), lines_file);
    if (!scratch::CheckKey(decoded, payload)) return {};
    if (scratch::WriteLinesFile(decoded, text, payload) != vorn::armour::Status::kOk) return {};
    return scratch::ReadEditorText(text);
}

// Runs both commands on `text`; false when a round trip did not give the text back.
bool Measure(const QString& text, std::size_t megabytes) {
    const auto whole = Window(text);  // runs the commands whole
    const auto parts = Window(text);  // runs their phases one by one
    if (!whole || !parts) return false;
    Phases encrypt;
    QStringList carried;
    QString block;
    encrypt.lines = Time([&] { carried = parts->EditorLines(); });
    encrypt.scratch = Time([&] { block = EncryptSteps(carried); });
    encrypt.load = Time([&] { parts->LoadEditorText(block); });
    encrypt.total = Time([&] { whole->Encrypt(kKey, kLabel); });
    Print("encrypt", megabytes, encrypt);

    Phases decrypt;
    std::vector<std::string> lines;
    QString result;
    decrypt.lines = Time([&] { lines = vorn::scratch::Utf8Lines(parts->EditorLines()); });
    decrypt.scratch = Time([&] { result = DecryptSteps(lines); });
    decrypt.load = Time([&] { parts->LoadEditorText(result); });
    bool fitted = false;
    decrypt.total = Time([&] { fitted = whole->Decrypt(kKey); });
    Print("decrypt", megabytes, decrypt);

    // Label line, stamp line, the carried lines, a final empty line; both ways alike.
    const QStringList back = result.split(u'\n');
    return fitted && whole->editor()->toPlainText().split(u'\n').mid(2) == back.mid(2) &&
           back.size() == carried.size() + 4 && back.mid(2, carried.size()) == carried;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir config;   // keeps the user's settings out of it
    QTemporaryDir scratch;  // where the scratch files land
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (!QDir::setCurrent(scratch.path())) return 1;

    std::printf("mail-like lines of about 70 bytes; milliseconds\n");
    std::printf("%-8s %6s %12s %14s %10s %10s\n", "command", "text", "editor lines",
                "scratch files", "loading", "command");
    for (const std::size_t megabytes : {1U, 10U}) {
        const QString text = QString::fromStdString(
            vorn::bench::SampleText(vorn::bench::Layout::kShortLines, megabytes * 1024 * 1024));
        if (!Measure(text, megabytes)) {
            std::printf("the round trip did not give the text back\n");
            return 1;
        }
    }
    return 0;
}
