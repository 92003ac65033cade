// Text files opened into the editor and saved from it. Failures raise std::runtime_error
// with the message that the error box shows.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QTextDocument;

namespace vorn::textfile {

// The most characters (UTF-16 code units) that the editor takes from a file. A text of
// this size in ordinary lines loads in about a second and types without delay; twice as
// much takes several seconds and half a gigabyte of memory, so opening refuses it.
inline constexpr qsizetype kEditorCapacity = 16 * 1024 * 1024;

// Bytes to editor text: the bytes up to the first byte 0; UTF-8 when valid (a leading
// byte-order mark dropped), else Windows-1252; CR LF, lone CR and lone LF all become
// "\n". Throws "Text exceeds memo capacity" when the text is longer than `capacity`.
[[nodiscard]] QString DecodeFileText(QByteArrayView bytes, qsizetype capacity = kEditorCapacity);

// Reads the whole file (up to its first byte 0) and decodes it as above. Throws
// "Cannot open file "<full path>". <reason>" when it cannot be opened or read.
[[nodiscard]] QString ReadTextFile(const QString& path, qsizetype capacity = kEditorCapacity);

// Editor text to file bytes: UTF-8 without a byte-order mark, every line break as
// CR LF, nothing added at the end.
[[nodiscard]] QByteArray EncodeFileText(const QString& text);

// The editor's text with its line breaks as "\n", every other character as typed
// (QTextDocument::toPlainText would turn no-break spaces into blanks).
[[nodiscard]] QString DocumentText(const QTextDocument& document);

// Writes the text as EncodeFileText does. A regular file is replaced only once every
// byte has reached the disk, so a failure keeps the old file. Throws "Cannot create
// file "<full path>". <reason>" or "Stream write error".
void WriteTextFile(const QString& path, const QString& text);

}  // namespace vorn::textfile
