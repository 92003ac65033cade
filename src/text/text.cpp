/*
 * Converts between byte strings and QString for text that may be UTF-8 or Windows-1252, chooses
 * which byte forms of a key to try, and formats a date stamp. Decoding prefers UTF-8 and falls
 * back to Windows-1252, which maps every byte to one character. Encoding to Windows-1252 fails on
 * any character outside it.
 */
#include "text.h"

#include <array>

#include "armour.h"

namespace vorn::text {
namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of Windows-1252 equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QString DecodeWindows1252(QByteArrayView bytes) {
    // Each byte gives exactly one UTF-16 unit, so the string is sized once and filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return text;
}

QString DecodeBytes(QByteArrayView bytes) {
    const std::string_view view(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (armour::IsValidUtf8(view)) return QString::fromUtf8(bytes);
    return DecodeWindows1252(bytes);
}

bool EncodeWindows1252(const QString& text, QByteArray* out) {
    out->resize(text.size());
    char* p = out->data();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        int byte = -1;
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = u;
        } else {
            // Any other character is looked up among the 32 table entries. A surrogate or a
            // character absent from the table leaves byte at -1.
            for (int i = 0; i < 32; ++i) {
                if (kHigh[static_cast<std::size_t>(i)] == u) byte = 0x80 + i;
            }
        }
        // A single character with no Windows-1252 byte makes the whole conversion fail.
        if (byte < 0) return false;
        *p++ = static_cast<char>(byte);
    }
    return true;
}

std::vector<QByteArray> KeyCandidates(const QByteArray& key) {
    std::vector<QByteArray> keys{key};
    QByteArray legacy;
    const QString text = QString::fromUtf8(key);
    // A UTF-8 key whose characters all exist in Windows-1252 also gets its Windows-1252 bytes as a
    // second candidate: "é" as C3 A9 adds the single byte E9. An ASCII key encodes to the same
    // bytes, and invalid UTF-8 fails the round trip, so either one yields only the key itself.
    if (text.toUtf8() == key && EncodeWindows1252(text, &legacy) && legacy != key) {
        keys.push_back(legacy);
    }
    return keys;
}

QString StampText(const QDateTime& date, const QDateTime& time, const QLocale& locale) {
    // The locale's short date, then " - ", then its long time format.
    return locale.toString(date.date(), QLocale::ShortFormat) + QStringLiteral(" - ") +
           locale.toString(time.time(), QLocale::LongFormat);
}

QString StampTextNow(const QLocale& locale) {
    const QDateTime date = QDateTime::currentDateTime();
    const QDateTime time = QDateTime::currentDateTime();
    return StampText(date, time, locale);
}

}  // namespace vorn::text
