// The system password code: the 12-character check code that an initial password handed out by
// the service carries within itself. A password is system-issued when it equals its own code.
#pragma once

#include <QString>

namespace qmr {

// The characters at positions 1, 3, 5 and 7 of a password (fewer when it is shorter).
QString keptCharacters(const QString &password);

// The id text as the code computation takes it: the id without surrounding spaces, padded with
// spaces to seven characters when shorter; otherwise the text unchanged.
QString codeIdText(const QString &id);

// The code of four kept characters and an id text. The id is first brought into the form of
// codeIdText(). Empty when fewer than four kept characters are given.
QString systemPasswordCode(const QString &kept, const QString &id);

// The password (upper case, spaces kept) equals its own code computed with the id.
bool isSystemIssuedPassword(const QString &password, const QString &id);

} // namespace qmr
