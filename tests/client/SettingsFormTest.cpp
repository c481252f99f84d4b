/*
 * Tests settingsform::check, which validates the new password pair, server host, timeout and
 * reload time. It returns a message and the field to focus, or an empty message and no focus when
 * the input is accepted. Each case changes one field of an accepted input.
 */
#include "client/core/SettingsForm.h"

#include "common/PasswordCode.h"

#include <gtest/gtest.h>

using namespace qmr;
using settingsform::Field;

TEST(SettingsForm, ChecksInTheirOrder)
{
    struct Case {
        const char *name;
        settingsform::Input in;
        QString message;
        Field focus;
    };
    const settingsform::Input ok{QStringLiteral("NEWPASS1"), QStringLiteral("NEWPASS1"), QStringLiteral("host"),
                                 QStringLiteral("90"), QStringLiteral("20"), QStringLiteral("ABCD"), QStringLiteral("USER1")};
    // Copies the accepted input and applies one change, so a case can only fail on the field it
    // touches.
    auto with = [&ok](auto change) {
        settingsform::Input in = ok;
        change(in);
        return in;
    };
    using In = settingsform::Input;
    // From the cases: 5 and 13 password characters fail the length check and 12 passes; timeout
    // lies in 90 to 900 and reload in 20 to 60, with surrounding spaces accepted. A number too
    // large for any integer gets the range message, not the not-a-number one, and lower case,
    // spaces and two-byte characters all get the invalid-character message.
    const Case cases[] = {
        {"accepted", ok, QString(), Field::None},
        {"twelve characters", with([](In &i) { i.text1 = i.text2 = QStringLiteral("ABCDEFGHIJ12"); }), QString(), Field::None},
        {"upper bounds", with([](In &i) { i.timeout = QStringLiteral(" 900 "); i.reload = QStringLiteral("60"); }), QString(), Field::None},
        {"different", with([](In &i) { i.text2 = QStringLiteral("OTHER111"); }), QStringLiteral("[新密碼]與[確認新密碼]不符,請重新輸入"), Field::NewPassword},
        {"five", with([](In &i) { i.text1 = i.text2 = QStringLiteral("ABCDE"); }), QStringLiteral("密碼長度不符合規定,請重新設定"), Field::NewPassword},
        {"thirteen", with([](In &i) { i.text1 = i.text2 = QStringLiteral("ABCDEFGHIJKLM"); }), QStringLiteral("密碼長度不符合規定,請重新設定"), Field::NewPassword},
        {"blank host", with([](In &i) { i.serverIp = QStringLiteral("   "); }), QStringLiteral("伺服器URL不得為空白,請重新設定"), Field::ServerHost},
        {"timeout text", with([](In &i) { i.timeout = QStringLiteral("abc"); }), QStringLiteral("傳輸逾時時間不符合規定,請重新設定"), Field::Timeout},
        {"timeout 89", with([](In &i) { i.timeout = QStringLiteral("89"); }), QStringLiteral("傳輸逾時時間介於90~900秒,請重新設定"), Field::Timeout},
        {"timeout 901", with([](In &i) { i.timeout = QStringLiteral("901"); }), QStringLiteral("傳輸逾時時間介於90~900秒,請重新設定"), Field::Timeout},
        {"timeout huge", with([](In &i) { i.timeout = QStringLiteral("99999999999999999999999"); }), QStringLiteral("傳輸逾時時間介於90~900秒,請重新設定"), Field::Timeout},
        {"reload 19", with([](In &i) { i.reload = QStringLiteral("19"); }), QStringLiteral("自動重整時間介於20~60分,請重新設定"), Field::ReloadTime},
        {"reload 61", with([](In &i) { i.reload = QStringLiteral("61"); }), QStringLiteral("自動重整時間介於20~60分,請重新設定"), Field::ReloadTime},
        {"reload text", with([](In &i) { i.reload = QString(); }), QStringLiteral("自動重整時間不符合規定,請重新設定"), Field::ReloadTime},
        {"space inside", with([](In &i) { i.text1 = i.text2 = QStringLiteral("ABC DEF1"); }), QStringLiteral("密碼中有不正確字元,請重新設定"), Field::NewPassword},
        {"lower case", with([](In &i) { i.text1 = i.text2 = QStringLiteral("abcdef1"); }), QStringLiteral("密碼中有不正確字元,請重新設定"), Field::NewPassword},
        {"two-byte", with([](In &i) { i.text1 = i.text2 = QStringLiteral("ABCDE中"); }), QStringLiteral("密碼中有不正確字元,請重新設定"), Field::NewPassword},
        {"system code", with([](In &i) { i.text1 = i.text2 = systemPasswordCode(QStringLiteral("ABCD"), QStringLiteral("USER1")); }),
         QStringLiteral("此為系統設定碼,請重新設定"), Field::None},
    };
    // A password equal to the system code derived from the last two input fields is refused with
    // no field to focus.
    for (const Case &c : cases) {
        const settingsform::Verdict v = settingsform::check(c.in);
        EXPECT_EQ(v.message, c.message) << c.name;
        EXPECT_EQ(v.focus, c.focus) << c.name;
    }
}
