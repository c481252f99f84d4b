// The checks of the settings window's confirmation, in their order.
#pragma once

#include <QString>

namespace qmr::settingsform {

enum class Field { None, NewPassword, ServerHost, Timeout, ReloadTime };

struct Input {
    QString text1;     // new password
    QString text2;     // new password again
    QString serverIp;
    QString timeout;
    QString reload;
    QString token;     // the login token of the current slot
    QString userId;    // the login id
};

struct Verdict {
    QString message;          // empty when every check passed
    Field focus = Field::None;
    bool ok() const { return message.isEmpty(); }
};

Verdict check(const Input &input);

} // namespace qmr::settingsform
