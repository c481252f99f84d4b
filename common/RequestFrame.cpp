/*
 * Builds server addresses and scrambles request text into a query argument. scramble writes the
 * start position as the first alphabet character, then each character code offset by the start and
 * its 1-based position, kept to 7 bits and split into an alphabet index plus a shift state toggled
 * by a marker; unscramble reverses the same steps. hasMarker and payload read replies by the reply
 * marker.
 */
#include "common/RequestFrame.h"

#include "common/Cp950.h"
#include "common/SystemConstants.h"

#include <QRandomGenerator>

namespace qmr::frame {

namespace {
QLatin1StringView alphabet()
{
    return QLatin1StringView(kScramblerAlphabet.data(), qsizetype(kScramblerAlphabet.size()));
}
} // namespace

QString baseAddress(const QString &ssl, const QString &host)
{
    // Only the exact text "1" selects https; "true" or " 1" gives http.
    if (ssl == QLatin1String("1"))
        return QLatin1String("https://") + host + QLatin1String("/SSL/");
    return QLatin1String("http://") + host + QLatin1String("/NSL/");
}

QString programBoxAddress(const QString &ssl, const QString &host, const QString &fileName)
{
    const QLatin1String scheme = ssl == QLatin1String("1") ? QLatin1String("https://")
                                                           : QLatin1String("http://");
    return scheme + host + QLatin1String("/Progbox/") + fileName;
}

QString plainRequest(const QStringList &fields) { return fields.join(QLatin1Char(',')); }

QString requestAddress(const QString &base, const QString &page, const QString &plain)
{
    return base + page + QLatin1String("?SN=") + scramble(plain);
}

QString scramble(const QString &plain)
{
    // bounded excludes 64, so the start is 1 to 63, the range unscramble accepts.
    return scramble(plain, int(QRandomGenerator::global()->bounded(1, 64)));
}

QString scramble(const QString &plain, int start)
{
    const QLatin1StringView chars = alphabet();
    QString out;
    // At most one marker before every character, plus the start character.
    out.reserve(plain.size() * 2 + 1);
    out.append(chars.at(start - 1));
    bool shifted = false;
    for (qsizetype i = 1; i <= plain.size(); ++i) {
        // With start 1, "A" (65) at position 1 gives 67: a marker, then index 3. unscramble
        // returns 3 + 64 - 1 - 1 = 65.
        int v = (cp950::ansiCode(plain.at(i - 1)) + start + int(i)) & 127;
        if (v >= 64) {
            if (!shifted) {
                out.append(QLatin1Char(kShiftMarker));
                shifted = true;
            }
            v -= 64;
        } else if (shifted) {
            out.append(QLatin1Char(kShiftMarker));
            shifted = false;
        }
        out.append(chars.at(v));
    }
    return out;
}

std::optional<QString> unscramble(const QString &argument)
{
    if (argument.isEmpty())
        return std::nullopt;
    const QLatin1StringView chars = alphabet();
    const qsizetype first = chars.indexOf(argument.at(0));
    // Index 63 would mean start 64, which scramble never writes.
    if (first < 0 || first >= 63)
        return std::nullopt;
    const int start = int(first) + 1;
    QString plain;
    plain.reserve(argument.size());
    bool shifted = false;
    int i = 0;
    for (qsizetype k = 1; k < argument.size(); ++k) {
        const QChar c = argument.at(k);
        if (c == QLatin1Char(kShiftMarker)) {
            shifted = !shifted;
            continue;
        }
        const qsizetype p = chars.indexOf(c);
        if (p < 0 || p >= 64)
            return std::nullopt;
        // Markers do not advance i, matching scramble's position count.
        ++i;
        const int v = int(p) + (shifted ? 64 : 0);
        plain.append(QChar(((v - start - i) % 128 + 128) % 128));
    }
    return plain;
}

QString replyMarker()
{
    return QString::fromLatin1(kReplyMarker.data(), qsizetype(kReplyMarker.size()));
}

bool hasMarker(const QString &reply) { return reply.contains(replyMarker()); }

QString payload(const QString &reply)
{
    const qsizetype at = reply.lastIndexOf(replyMarker());
    // With marker M, "aMbM" gives "aMb": earlier markers stay in the payload.
    return at < 0 ? reply : reply.left(at);
}

} // namespace qmr::frame
