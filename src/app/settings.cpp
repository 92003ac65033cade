#include "settings.h"

#include <minIni.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vorn::settings {

namespace {

constexpr char kSection[] = "wstate";
constexpr char kFileName[] = "vorn.ini";

int ReadInt(const QByteArray& path, const char* key, int defaultValue) {
    char buffer[INI_BUFFERSIZE];
    ini_gets(kSection, key, "", buffer, static_cast<int>(sizeof buffer), path.constData());
    return ParseProfileInt(QString::fromLocal8Bit(buffer), defaultValue);
}

// A window's position and size as a window system can hold them: X11 carries positions
// as signed 16-bit numbers and sizes as unsigned 16-bit ones that are never 0, and keeps
// its regions in signed 16-bit boxes, so no edge of a usable window lies beyond 32767.
// Anything else in the file is not a placement a window ever had (an edited or damaged
// file) and counts as absent; it would also overflow the window's rectangle arithmetic.
constexpr int kMinPosition = -32768;
constexpr int kMaxPosition = 32767;
constexpr int kMinSize = 1;
constexpr int kMaxSize = 32767;

int ReadBounded(const QByteArray& path, const char* key, int defaultValue, int low, int high) {
    const int value = ReadInt(path, key, defaultValue);
    return value >= low && value <= high ? value : defaultValue;
}

int DigitValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return 99;
}

bool IsSectionLine(const QByteArray& line) {
    const QByteArray lead = line.trimmed();
    return lead.startsWith('[') && lead.indexOf(']') > 0;
}

// True when a rewritten file still holds everything around the first section "wstate"
// of the original: what came before it at its start and what came after it at its end.
// Writing the keys changes only that section (or adds it at the end), so a file cut
// short fails this test.
bool KeepsTheRest(const QByteArray& original, const QByteArray& written) {
    qsizetype start = -1;
    qsizetype end = original.size();
    qsizetype offset = 0;
    while (offset < original.size()) {
        qsizetype next = original.indexOf('\n', offset);
        next = next < 0 ? original.size() : next + 1;
        const QByteArray line = original.mid(offset, next - offset);
        if (IsSectionLine(line)) {
            if (start >= 0) {
                end = offset;
                break;
            }
            const QByteArray lead = line.trimmed();
            const QByteArray name = lead.mid(1, lead.indexOf(']') - 1).trimmed();
            if (name.compare(kSection, Qt::CaseInsensitive) == 0) start = offset;
        }
        offset = next;
    }
    if (start < 0) {
        // The section is added at the end, after the original's last line.
        qsizetype keep = original.size();
        while (keep > 0 && QChar::isSpace(static_cast<uchar>(original[keep - 1]))) --keep;
        return written.startsWith(original.left(keep));
    }
    return written.startsWith(original.left(start)) && written.endsWith(original.mid(end));
}

// The file a write goes to: a vorn.ini that is a link (settings kept in a dotfiles
// folder, say) stays a link, and the link's final target is what gets replaced.
QString WriteTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

}  // namespace

QString SettingsPath() {
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return QDir(folder).filePath(QString::fromLatin1(kFileName));
}

int ParseProfileInt(QStringView text, int defaultValue) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return defaultValue;
    // Hexadecimal numbers may fill all 32 bits ("$FFFFFFFF" is -1); decimal ones must
    // lie in the signed range.
    const qint64 limit = base == 16 ? 0xFFFFFFFFLL : qint64{std::numeric_limits<int>::max()} + 1;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= base) return defaultValue;
        value = value * base + digit;
        if (value > limit) return defaultValue;
    }
    if (base == 16) {
        auto bits = static_cast<quint32>(value);
        if (negative) bits = 0U - bits;
        return static_cast<int>(bits);
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return defaultValue;
    return static_cast<int>(value);
}

WindowState ReadWindowState(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    WindowState state;
    state.max = ReadInt(file, "max", 0) != 0;
    if (state.max) return state;
    state.left = ReadBounded(file, "left", state.left, kMinPosition, kMaxPosition);
    state.top = ReadBounded(file, "top", state.top, kMinPosition, kMaxPosition);
    state.height = ReadBounded(file, "height", state.height, kMinSize, kMaxSize);
    state.width = ReadBounded(file, "width", state.width, kMinSize, kMaxSize);
    return state;
}

void WriteWindowState(const QString& name, const WindowState& state) {
    // minIni reports success even when the disk or a size limit cuts its output short,
    // and it would then leave vorn.ini cut short with it. So it works on a copy next to
    // the file, the copy is checked, and only a sound copy replaces the file.
    const auto fail = [] {
        throw std::runtime_error(std::string("Unable to write to ") + kFileName);
    };
    const QString path = WriteTarget(name);
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QByteArray original;
    if (info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) fail();
        original = file.readAll();
        if (file.error() != QFileDevice::NoError) fail();
    }
    QTemporaryFile copy(path + QStringLiteral(".XXXXXX"));
    if (!copy.open() || copy.write(original) != original.size() || !copy.flush()) fail();
    copy.close();
    const QByteArray work = QFile::encodeName(copy.fileName());
    // minIni starts a file of its own without the blank line it puts before a section
    // that it appends to an existing (here: empty) file.
    if (original.isEmpty()) QFile::remove(copy.fileName());

    const std::pair<const char*, long> keys[] = {{"max", state.max ? 1 : 0},
                                                 {"left", state.left},
                                                 {"top", state.top},
                                                 {"height", state.height},
                                                 {"width", state.width}};
    for (const auto& [key, value] : keys) {
        if (ini_putl(kSection, key, value, work.constData()) == 0) fail();
    }
    for (const auto& [key, value] : keys) {
        char buffer[INI_BUFFERSIZE];
        ini_gets(kSection, key, "", buffer, static_cast<int>(sizeof buffer), work.constData());
        if (QByteArray(buffer) != QByteArray::number(static_cast<qlonglong>(value))) fail();
    }
    QFile written(copy.fileName());
    if (!written.open(QIODevice::ReadOnly) || !KeepsTheRest(original, written.readAll())) fail();
    written.close();
    // The copy takes the file's place in one step; a failure leaves the file as it was.
    if (::rename(work.constData(), QFile::encodeName(path).constData()) != 0) fail();
    copy.setAutoRemove(false);
}

}  // namespace vorn::settings
