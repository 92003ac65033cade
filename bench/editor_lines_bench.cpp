// How long the main window takes to load a large text and to read its editor lines,
// for 1 MB and 10 MB of mail-like lines, long lines and long paragraphs, in a window of
// the first-run width and in a wide one. Prints milliseconds; runs headless.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "Unit1.h"
#include "sample_text.h"

namespace {

double Milliseconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir config;  // keeps the user's settings out of it
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    std::printf("%-10s %6s %6s %10s %10s %10s\n", "layout", "MB", "width", "load ms", "lines ms",
                "lines");
    using vorn::bench::Layout;
    for (const int width : {420, 1000})
        for (const std::size_t megabytes : {1U, 10U}) {
            form.resize(width, form.height());
            for (const Layout layout :
                 {Layout::kShortLines, Layout::kLongLines, Layout::kParagraphs}) {
                const QString text = QString::fromStdString(
                    vorn::bench::SampleText(layout, megabytes * 1024 * 1024));
                QElapsedTimer timer;
                timer.start();
                form.LoadEditorText(text);
                const double load = Milliseconds(timer);
                timer.restart();
                const qsizetype count = form.EditorLines().size();
                const double lines = Milliseconds(timer);
                std::printf("%-10s %6zu %6d %10.0f %10.0f %10lld\n",
                            vorn::bench::LayoutName(layout), megabytes, width, load, lines,
                            static_cast<long long>(count));
                std::fflush(stdout);
            }
        }
    return 0;
}
