#include "guard.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <exception>

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void ShowErrorBox(QWidget* owner, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vorn"), ErrorBoxText(message),
                    QMessageBox::Ok, owner);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

void RunGuarded(const std::function<void(const QString&)>& showError,
                const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
}

void RunGuarded(QWidget* owner, const std::function<void()>& handler) {
    RunGuarded([owner](const QString& message) { ShowErrorBox(owner, message); }, handler);
}
