// What every exchange with the server shares: addresses, the request scrambler and the reading of
// text replies.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qmr::frame {

// "https://" + host + "/SSL/" when ssl is "1", otherwise "http://" + host + "/NSL/".
QString baseAddress(const QString &ssl, const QString &host);
// The program box: the same scheme rule, path "/Progbox/" + file name, no query.
QString programBoxAddress(const QString &ssl, const QString &host, const QString &fileName);
// Fields joined with commas, nothing quoted or escaped.
QString plainRequest(const QStringList &fields);
// base + page + "?SN=" + scrambled plain request.
QString requestAddress(const QString &base, const QString &page, const QString &plain);

// Scrambles a plain request with a start position drawn afresh from 1 to 63.
QString scramble(const QString &plain);
// Scrambles with the given start position (1 to 63); for tests and the server's own checks.
QString scramble(const QString &plain, int start);
// Restores a plain request; nothing when the argument holds a character outside the alphabet or
// is empty. Codes come back as 7-bit ASCII.
std::optional<QString> unscramble(const QString &argument);

// The reply marker occurs anywhere in the reply.
bool hasMarker(const QString &reply);
// The text before the last reply marker (the whole reply when it has none).
QString payload(const QString &reply);
// The reply marker as text.
QString replyMarker();

} // namespace qmr::frame
