// Start-up: the application object, its title and help file, the main window, the
// message loop. Command-line arguments are handed to Qt only.
#include <QApplication>
#include <csignal>

#include "Unit1.h"
#include "vorn_version.h"
#include "windowlook.h"

int main(int argc, char* argv[]) {
    // A write past the file-size limit raises SIGXFSZ, which would end the program and
    // take the editor's text with it. Ignored, the write fails with "File too large"
    // and the command reports it in the error box.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorn"));
    QApplication::setApplicationVersion(QLatin1String(vorn::kVersion));
    application.setProperty(kHelpFileProperty, QString::fromLatin1(kHelpFileName));
    InitVornResources();
    QApplication::setWindowIcon(ProgramIcon());

    TForm1 form;
    form.show();
    return QApplication::exec();
}
