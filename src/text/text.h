// Text conversions shared by the window and the command-line tool: how bytes become
// text and how the stamp of a block is written. Qt Core only.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <vector>

namespace vorn::text {

// UTF-8 when the bytes are valid UTF-8, else Windows-1252, so text made on Windows
// systems reads correctly. A UTF-8 byte-order mark is kept; callers that read whole
// files drop it themselves.
[[nodiscard]] QString DecodeBytes(QByteArrayView bytes);

// Windows-1252 bytes to text; the five bytes it leaves undefined map to the C1 control
// characters of the same value.
[[nodiscard]] QString DecodeWindows1252(QByteArrayView bytes);

// Text to Windows-1252 bytes; false when a character has no byte there.
[[nodiscard]] bool EncodeWindows1252(const QString& text, QByteArray* out);

// The keys to try for a key given as bytes, in order: the bytes themselves, then, for
// UTF-8 beyond ASCII whose every character has a Windows-1252 byte, those bytes. A block
// made on a Windows-1252 system carries the pass value of the second.
[[nodiscard]] std::vector<QByteArray> KeyCandidates(const QByteArray& key);

// The stamp text of a block: the locale's short date, " - ", its long time.
[[nodiscard]] QString StampText(const QDateTime& date, const QDateTime& time,
                                const QLocale& locale = QLocale::system());
// The same from the clock, read once for the date and once more for the time.
[[nodiscard]] QString StampTextNow(const QLocale& locale = QLocale::system());

}  // namespace vorn::text
