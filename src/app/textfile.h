// Text files opened into the editor and saved from it. Failures raise std::runtime_error
// with the message that the error box shows.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <stdexcept>

class QTextDocument;

namespace vorn::textfile {

// The most characters (UTF-16 code units) that the editor takes from a file. A text of
// this size in ordinary lines loads in about a second and types without delay; twice as
// much takes several seconds and half a gigabyte of memory, so opening refuses it.
inline constexpr qsizetype kEditorCapacity = 16 * 1024 * 1024;

// Bytes that are no text: the reason, to follow "Cannot open file "<full path>".".
class NotTextError : public std::runtime_error {
public:
    explicit NotTextError(const char* reason);
};

// Bytes to editor text. A byte-order mark selects the encoding: FF FE UTF-16 little-
// endian, FE FF UTF-16 big-endian, EF BB BF UTF-8 (the mark is dropped); without one,
// UTF-8 when valid, else Windows-1252. CR LF, lone CR and lone LF all become "\n".
// Throws NotTextError for a NUL character (a binary file, not text; the editor would
// cut it there and a save would lose the rest) or for broken UTF-16, and "Text exceeds
// memo capacity" when the text is longer than `capacity`.
[[nodiscard]] QString DecodeFileText(QByteArrayView bytes, qsizetype capacity = kEditorCapacity);

// Reads the whole file and decodes it as above. Never blocks: a pipe or a socket is
// refused. Throws "Cannot open file "<full path>". <reason>" when it cannot be opened
// or read or is no text.
[[nodiscard]] QString ReadTextFile(const QString& path, qsizetype capacity = kEditorCapacity);

// Editor text to file bytes: UTF-8 without a byte-order mark, every line break as
// CR LF, nothing added at the end.
[[nodiscard]] QByteArray EncodeFileText(const QString& text);

// The editor's text with its line breaks as "\n", every other character as typed
// (QTextDocument::toPlainText would turn no-break spaces into blanks).
[[nodiscard]] QString DocumentText(const QTextDocument& document);

// Writes the text as EncodeFileText does. A regular file is replaced only once every
// byte has reached the disk (written, synced, then renamed over the old one, which
// keeps its mode; a link stays a link and its target is replaced), so a failure keeps
// the old file. A device is written in place; a pipe or a socket is refused. Throws
// "Cannot create file "<full path>". <reason>" when the file cannot be made and
// "Cannot write file "<full path>". <reason>" when its bytes cannot be written.
void WriteTextFile(const QString& path, const QString& text);

}  // namespace vorn::textfile
