// The login: checks the password field, sends the login request, reads the reply word and either
// enters the main window, enters the first-use flow of a system-issued password, or reports why
// the login was refused. The login window only shows what this decides.
#pragma once

#include "common/Failure.h"

#include <QString>
#include <functional>

namespace qmr {

class Inet;
class SettingsStore;

inline const QString kLoginTitle = QStringLiteral("業務資料傳輸");
inline const QString kLoginVersion = QStringLiteral("Ver 1.1");
inline constexpr int kLoginTimeoutSeconds = 90;

// What the settings window gets before it is shown.
struct SettingsWindowHandOver {
    QString newPassword;     // its Text1 and Text2
    QString userId;          // its user_id
    QString serverHost;      // its serverIP
    QString label;           // its Label1; empty leaves it as it is
    bool cancelEnabled = true;
};

struct LoginOutcome {
    enum Action {
        Refused,  // a message was decided; the window goes back to idle
        Enter,    // Entrance: the main window (or the settings window when changeY is chosen)
    };
    Action action = Refused;
    QString message;
    bool titled = false;         // the message carries the title "業務資料傳輸"
    bool focusPassword = false;
    bool firstUse = false;       // chooses changeY
    QString idField;             // the id field's text afterwards (padded to seven when a code was computed)
    SettingsWindowHandOver handOver;
};

struct LoginContext {
    Inet &inet;
    SettingsStore &settings;
    QString baseAddress;
    // Runs the registration of the unpack tool in the first-use flow.
    std::function<void()> registerUnpackTool;
};

// idField and passwordField are the fields' texts, already in upper case.
LoginOutcome runLogin(LoginContext &context, const QString &idField, const QString &passwordField);

} // namespace qmr
