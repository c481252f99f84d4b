#include "client/core/SettingsForm.h"

#include "client/core/ItemList.h"
#include "common/PasswordCode.h"

#include <QRegularExpression>

namespace qmr::settingsform {

namespace {
// A number as the user may type it; its value is rounded before the range check, and any size
// is fine (a huge number gets the range message, never an overflow).
std::optional<double> number(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::optional<double>(HUGE_VAL);
}

std::optional<Verdict> range(const QString &text, double low, double high, const QString &notNumber,
                             const QString &outside, Field field)
{
    const std::optional<double> value = number(text.trimmed());
    if (!value)
        return Verdict{notNumber, field};
    const double rounded = double(itemlist::roundHalfEven(qBound(-1e15, *value, 1e15)));
    if (rounded < low || rounded > high)
        return Verdict{outside, field};
    return std::nullopt;
}
} // namespace

Verdict check(const Input &in)
{
    if (in.text1 != in.text2)
        return {QStringLiteral("[新密碼]與[確認新密碼]不符,請重新輸入"), Field::NewPassword};
    if (in.text1.size() < 6 || in.text1.size() > 12)
        return {QStringLiteral("密碼長度不符合規定,請重新設定"), Field::NewPassword};
    if (in.serverIp.trimmed().isEmpty())
        return {QStringLiteral("伺服器URL不得為空白,請重新設定"), Field::ServerHost};
    if (auto v = range(in.timeout, 90, 900, QStringLiteral("傳輸逾時時間不符合規定,請重新設定"),
                       QStringLiteral("傳輸逾時時間介於90~900秒,請重新設定"), Field::Timeout))
        return *v;
    if (auto v = range(in.reload, 20, 60, QStringLiteral("自動重整時間不符合規定,請重新設定"),
                       QStringLiteral("自動重整時間介於20~60分,請重新設定"), Field::ReloadTime))
        return *v;
    for (const QChar c : in.text1.trimmed()) {
        if (c.unicode() < 33 || c.unicode() > 90)
            return {QStringLiteral("密碼中有不正確字元,請重新設定"), Field::NewPassword};
    }
    // The code needs four kept characters of the token; a shorter token has no code.
    const QString code = systemPasswordCode(in.token.left(4), in.userId);
    if (!code.isEmpty() && in.text1 == code)
        return {QStringLiteral("此為系統設定碼,請重新設定"), Field::None};
    return {};
}

} // namespace qmr::settingsform
