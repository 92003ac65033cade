// The main window's placement, kept in section "wstate" of vorn.ini in the user's
// configuration folder. The file is read and written through minIni, which keeps every
// other section, key and comment of the file as it was.
#pragma once

#include <QString>
#include <QStringView>

namespace vorn::settings {

struct WindowState {
    bool max = false;
    int left = 10;
    int top = 10;
    int height = 290;
    int width = 420;
};

// $XDG_CONFIG_HOME/vorn.ini, or ~/.config/vorn.ini when that variable is unset, empty or
// not an absolute path.
QString SettingsPath();

// A profile integer: leading blanks, an optional sign, then hexadecimal after "$", "x",
// "X", "0x" or "0X", else decimal; the result must fit in 32 bits. Anything else,
// the empty text included, gives the default.
int ParseProfileInt(QStringView text, int defaultValue);

// Reads "max"; when it is set, reads nothing more and leaves the placement at its
// defaults. A position outside -32768..32767 or a size outside 1..32767 cannot be a
// window's and gives the key's default.
WindowState ReadWindowState(const QString& path);

// Writes max, left, top, height and width in that order, into a checked copy beside
// the file that then replaces it; a link is followed to its target, which is what gets
// replaced. Throws std::runtime_error "Unable to write to vorn.ini" when a write fails;
// the keys after it are not written.
void WriteWindowState(const QString& path, const WindowState& state);

}  // namespace vorn::settings
