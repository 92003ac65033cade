// Start-up: the application object, its title and help file, the main window, the
// message loop. Command-line arguments are handed to Qt only.
#include <QApplication>

#include "Unit1.h"
#include "windowlook.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorn"));
    application.setProperty(kHelpFileProperty, QString::fromLatin1(kHelpFileName));
    InitVornResources();
    QApplication::setWindowIcon(ProgramIcon());

    TForm1 form;
    Form1 = &form;
    form.show();
    const int result = QApplication::exec();
    Form1 = nullptr;
    return result;
}
