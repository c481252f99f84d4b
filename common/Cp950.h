// Code page 950 (Microsoft's Big5 with its extensions), the code page of every text the system
// stores or sends. Unlike Qt's decoders, bytes that are not valid CP950 are reported, not dropped.
#pragma once

#include <QByteArray>
#include <QString>

namespace qmr::cp950 {

struct Decoded {
    QString text;                // invalid bytes stand as U+FFFD, one per byte
    qsizetype invalidBytes = 0;
    qsizetype firstInvalid = -1; // byte offset of the first invalid byte
    bool ok() const { return invalidBytes == 0; }
};

struct Encoded {
    QByteArray bytes;            // characters without a CP950 code stand as '?'
    qsizetype unmappable = 0;
    bool ok() const { return unmappable == 0; }
};

Decoded decode(const QByteArray &bytes);
Encoded encode(const QString &text);

// Shorthands for callers that only want the text or the bytes.
inline QString toText(const QByteArray &bytes) { return decode(bytes).text; }
inline QByteArray toBytes(const QString &text) { return encode(text).bytes; }

// True when the character's CP950 code takes two bytes.
bool isWide(QChar c);
// The number of characters in the text whose CP950 code takes two bytes; used to fit texts into
// fixed-width columns, where such a character takes two columns.
int wideCount(const QString &text);
// The character's code as the platform's Asc gives it: the byte for a one-byte character, the
// two bytes as a signed 16-bit number for a two-byte one, the code of '?' when it has none.
int ansiCode(QChar c);

} // namespace qmr::cp950
