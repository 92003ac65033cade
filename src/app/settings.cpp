#include "settings.h"

#include <minIni.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <limits>
#include <stdexcept>

namespace vorn::settings {

namespace {

constexpr char kSection[] = "wstate";
constexpr char kFileName[] = "vorn.ini";

int ReadInt(const QByteArray& path, const char* key, int defaultValue) {
    char buffer[INI_BUFFERSIZE];
    ini_gets(kSection, key, "", buffer, static_cast<int>(sizeof buffer), path.constData());
    return ParseProfileInt(QString::fromLocal8Bit(buffer), defaultValue);
}

void WriteInt(const QByteArray& path, const char* key, long value) {
    if (ini_putl(kSection, key, value, path.constData()) == 0)
        throw std::runtime_error(std::string("Unable to write to ") + kFileName);
}

int DigitValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return 99;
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
    state.left = ReadInt(file, "left", state.left);
    state.top = ReadInt(file, "top", state.top);
    state.height = ReadInt(file, "height", state.height);
    state.width = ReadInt(file, "width", state.width);
    return state;
}

void WriteWindowState(const QString& path, const WindowState& state) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray file = QFile::encodeName(path);
    WriteInt(file, "max", state.max ? 1 : 0);
    WriteInt(file, "left", state.left);
    WriteInt(file, "top", state.top);
    WriteInt(file, "height", state.height);
    WriteInt(file, "width", state.width);
}

}  // namespace vorn::settings
