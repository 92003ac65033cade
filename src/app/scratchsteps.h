// The scratch file steps of the armour commands, apart from the window so that they
// can be timed and tested alone. Each step goes through one scratch file by the file
// layer; the codec does the armour. Lines come in as the editor shows them and the
// result goes out as editor text.
#pragma once

#include <QByteArray>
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

// Encryption: the payload stream of the lines into "encrypt.tmp", one 2-byte record a
// word.
void WritePayloadFile(ScratchNames& scratch, files::RecordFile& payload, std::uint16_t pass,
                      std::string_view label, std::string_view stamp, const QStringList& lines);
// Encryption: the bytes of "encrypt.tmp", its size taken once, as a block into
// "textbuf.tmp".
void WriteBlockFile(ScratchNames& scratch, files::RecordFile& payload, files::TextFile& block,
                    armour::MarkerSource& markers);

// Decryption: the editor lines as the bytes the block reader takes.
[[nodiscard]] std::vector<std::string> Utf8Lines(const QStringList& lines);
// Decryption: kOk when the lines hold a header line (letter case ignored) with an exact
// trailer line below it, else kNoBlock or kIncomplete.
[[nodiscard]] armour::Status FindBlock(const std::vector<std::string>& lines);
// Decryption: the code lines of the block into "decrypt.tmp", made even in length.
void WriteDecodedFile(ScratchNames& scratch, files::RecordFile& decoded,
                      const std::vector<std::string>& lines);
// Decryption: the keys to try: the key itself, then, for a UTF-8 key beyond ASCII, its
// Windows-1252 bytes, so that a block made on a Windows-1252 system opens too.
[[nodiscard]] std::vector<QByteArray> CandidateKeys(const QByteArray& key);
// Decryption: reads the lead and key check words into `head`; the index of the pass
// value that fits, or none. Raises "Read beyond end of file" when there are no two words.
[[nodiscard]] std::optional<std::size_t> CheckKey(files::RecordFile& decoded,
                                                  const std::vector<std::uint16_t>& passes,
                                                  char (&head)[4]);
// Decryption: the rest of the payload after its key check into "textbuf.tmp", line by
// line; kOk, or kRanOut when the stream ended inside its head.
[[nodiscard]] armour::Status WriteLinesFile(files::RecordFile& decoded, files::TextFile& text,
                                            std::uint16_t pass, std::string_view head);

// The editor text held by the scratch text file `file` created: each line UTF-8 when
// valid, else Windows-1252, each ended by a line break. It ends at its first byte 0.
[[nodiscard]] QString ReadEditorText(files::TextFile& file);

// Characters of the block Encrypt makes of `lines` with a label of `label_bytes`, as
// the editor holds it (every line ended by one line break), known before any work.
// It counts a line the way the payload writer carries it, or a little more for a line
// so long that it is cut into segments, so it is never less than the real size.
[[nodiscard]] std::uint64_t BlockCharacters(std::size_t label_bytes, const QStringList& lines);

}  // namespace vorn::scratch
