// Start-up: the application object, its title and help file, the main window, the
// message loop. Command-line arguments are handed to Qt only.
#include <QApplication>
#include <QIcon>

#include "Unit1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorn"));
    application.setProperty(kHelpFileProperty, QString::fromLatin1(kHelpFileName));
    InitVornResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vorn.svg")));

    TForm1 form;
    form.show();
    return QApplication::exec();
}
