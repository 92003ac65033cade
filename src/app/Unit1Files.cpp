// The file, font, help and about commands of the main window.
#include "Unit1.h"

void TForm1::CreateDialogs() {}

void TForm1::OpenClick(QObject* Sender) {
    (void)Sender;
}

void TForm1::SaveClick(QObject* Sender) {
    (void)Sender;
}

void TForm1::Clear1Click(QObject* Sender) {
    (void)Sender;
}

void TForm1::Quit1Click(QObject* Sender) {
    (void)Sender;
}

void TForm1::ChangeFont1Click(QObject* Sender) {
    (void)Sender;
}

void TForm1::Contents1Click(QObject* Sender) {
    (void)Sender;
}

void TForm1::About1Click(QObject* Sender) {
    (void)Sender;
}
