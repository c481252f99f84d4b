/*
 * Computes and checks the system password code. isSystemIssuedPassword takes the password's
 * even-index characters through keptCharacters, has systemPasswordCode mix four of them with the
 * id's character codes into four hex values, and compares the resulting 12-character code with the
 * password.
 */
#include "common/PasswordCode.h"

#include "common/Cp950.h"
#include "common/SystemConstants.h"

namespace qmr {

namespace {

// A signed 16-bit value in upper-case hexadecimal without leading zeros; negative values as
// their 16-bit two's complement.
QString hex16(int value)
{
    // The difference 43 reads "2B" and -5 reads "FFFB"; 10 reads the single digit "A", whose front
    // and back are then the same character.
    return QString::number(quint16(qint16(value)), 16).toUpper();
}

} // namespace

QString keptCharacters(const QString &password)
{
    QString kept;
    for (int i = 0; i < 7 && i < password.size(); i += 2)
        kept += password.at(i);
    return kept;
}

QString codeIdText(const QString &id)
{
    const QString trimmed = id.trimmed();
    if (trimmed.size() < 7)
        return trimmed.leftJustified(7, QLatin1Char(' '));
    // From seven trimmed characters on, the id keeps its surrounding spaces, and they take part in
    // the sums.
    return id;
}

QString systemPasswordCode(const QString &kept, const QString &id)
{
    if (kept.size() < 4)
        return {};
    int sums[4];
    for (int k = 0; k < 4; ++k)
        sums[k] = cp950::ansiCode(kept.at(k)) & 0xFF;
    const QString idText = codeIdText(id);
    for (qsizetype j = 0; j < idText.size(); ++j) {
        int &sum = sums[j % 4];
        // Id character j goes into sum j % 4; the double modulo keeps each sum in 0 to 255 even
        // for a negative code.
        sum = ((sum + cp950::ansiCode(idText.at(j))) % 256 + 256) % 256;
    }
    QString h[4];
    for (int k = 0; k < 4; ++k)
        h[k] = hex16(sums[k] - int(kPasswordCheckOffsets[std::size_t(k)]));
    QString code;
    code += kept.at(0);
    code += h[0].front();
    code += kept.at(1);
    code += h[0].back();
    code += kept.at(2);
    code += h[1].front();
    code += kept.at(3);
    code += h[1].back();
    code += h[2].front();
    code += h[3].front();
    code += h[2].back();
    code += h[3].back();
    return code;
}

bool isSystemIssuedPassword(const QString &password, const QString &id)
{
    const QString code = systemPasswordCode(keptCharacters(password), id);
    return !code.isEmpty() && password == code;
}

} // namespace qmr
