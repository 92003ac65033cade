// How the window's file dialogs (Qt's own) look and what they leave behind.
#pragma once

class QFileDialog;
class QString;

// Qt's file dialogs keep their history, last folder and column widths in Qt's own
// settings file in the user's configuration folder. Nothing but vorn.ini is to outlive a
// run, so those records go to a private folder that is removed when the program ends.
// Call it before the first file dialog is made.
void KeepQtRecordsForTheRun();

// Gives the dialog the same size, side bar and column widths at every showing, wide
// enough that a file's name, size, type and date read whole in the window's font.
void FitFileDialog(QFileDialog* dialog);

// Offers `path` in the name field as given, also when its folder does not exist (the
// dialog would otherwise cut it down to a name relative to some folder of its own).
void OfferFile(QFileDialog* dialog, const QString& path);

// Typing in the name field opens its completion list, a window of its own. When the
// dialog closes, the list goes with it and never comes back on its own, so the next key
// reaches the main window rather than a list nobody sees the use of.
void CloseCompletionWithDialog(QFileDialog* dialog);
