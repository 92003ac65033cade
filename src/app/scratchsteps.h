// The scratch file steps of the armour commands, apart from the window so that they
// can be timed and tested alone. Each step goes through one scratch file by the file
// layer; the codec does the armour. Lines come in as the editor shows them and the
// result goes out as editor text.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "armour.h"
#include "filelayer.h"

namespace vorn::scratch {

// Bare names: the scratch files lie in the current directory.
inline const std::string kPayloadFile = "encrypt.tmp";
inline const std::string kDecodedFile = "decrypt.tmp";
inline const std::string kTextFile = "textbuf.tmp";

// The scratch files a command created. They hold the user's text, so they are deleted
// when the command ends, whether it succeeded or failed. Declare it before the files,
// so that they are closed first.
class ScratchNames {
public:
    ScratchNames() = default;
    ScratchNames(const ScratchNames&) = delete;
    ScratchNames& operator=(const ScratchNames&) = delete;
    // Deletes what is left without a word: an error is on its way already.
    ~ScratchNames();
    void Created(const std::string& name) { names_.push_back(name); }
    // Deletes every scratch file now. Those that cannot be deleted still hold the
    // user's text on disk, so they are reported in one message, each with its full
    // path and the system's reason; the message is thrown as std::runtime_error.
    void Remove();

private:
    std::vector<std::string> names_;
};

// Encryption: the payload stream of the lines (UTF-8, as Utf8Lines gives them) into
// "encrypt.tmp", one 2-byte record a word.
void WritePayloadFile(ScratchNames& scratch, files::RecordFile& payload, std::uint16_t pass,
                      std::string_view label, std::string_view stamp,
                      const std::vector<std::string>& lines);
// Encryption: the bytes of "encrypt.tmp", its size taken once, as a block into
// "textbuf.tmp".
void WriteBlockFile(ScratchNames& scratch, files::RecordFile& payload, files::TextFile& block,
                    armour::MarkerSource& markers);

// The editor lines as the bytes the codec takes, converted once per command.
[[nodiscard]] std::vector<std::string> Utf8Lines(const QStringList& lines);
// Decryption: the code lines of the block into "decrypt.tmp", made even in length; the
// block reader's status (not kOk when only a damaged block's reading finds the block).
[[nodiscard]] armour::Status WriteDecodedFile(ScratchNames& scratch, files::RecordFile& decoded,
                                              const std::vector<std::string>& lines);
// Decryption: feeds the payload's first words from "decrypt.tmp" to `payload` until it
// has tried its key check word; the index of the pass value that fits, or none. Raises
// "Read beyond end of file" when the file ends first.
[[nodiscard]] std::optional<std::size_t> CheckKey(files::RecordFile& decoded,
                                                  armour::PayloadReader& payload);
// Decryption: the rest of "decrypt.tmp" through `payload`, whose lines go into
// "textbuf.tmp" by a TextSink; kOk, or kRanOut when the stream ended inside its head.
// Closes both files.
[[nodiscard]] armour::Status WriteLinesFile(files::RecordFile& decoded, files::TextFile& text,
                                            armour::PayloadReader& payload);

// Bytes and lines into a scratch text file: bytes as they are, each line ended by a line
// break.
class TextSink final : public armour::ByteSink, public armour::LineSink {
public:
    explicit TextSink(files::TextFile& file) : file_(file) {}
    void Write(std::string_view bytes) override { file_.Write(bytes); }
    void Line(std::string_view line) override { file_.WriteLine(line); }

private:
    files::TextFile& file_;
};

// The editor text held by the scratch text file `file` created: each line UTF-8 when
// valid, else Windows-1252, each ended by a line break. It ends at its first byte 0.
[[nodiscard]] QString ReadEditorText(files::TextFile& file);
// Decryption: the lines read from a damaged block as the editor's text, each line
// decoded as ReadEditorText decodes it.
[[nodiscard]] QString EditorText(const std::vector<std::string>& lines);

// Characters of the block Encrypt makes of `lines` (UTF-8) with a label of
// `label_bytes`, as the editor holds it (every line ended by one line break), known
// before any work: each line counts as the lines the payload writer carries it in.
[[nodiscard]] std::uint64_t BlockCharacters(std::size_t label_bytes,
                                            const std::vector<std::string>& lines);

}  // namespace vorn::scratch
