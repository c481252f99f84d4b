/*
 * Decides the outcome of a login attempt from the entered fields and the server's reply word.
 * runLogin refuses a short password locally, computes a code from the password when it is long
 * enough, and sends one request. A normal password must get "Pass", and its reply value is stored
 * in the current slot. A password equal to the computed code counts as system-issued: it resets
 * the settings to a first slot and enters the first-use flow. refused builds every refusal
 * outcome.
 */
#include "client/core/LoginFlow.h"

#include "client/core/ServerReplies.h"
#include "common/Inet.h"
#include "common/PasswordCode.h"
#include "common/RequestFrame.h"
#include "common/SettingsDefaults.h"
#include "common/SettingsStore.h"

namespace qmr {

namespace {
LoginOutcome refused(const QString &message, bool titled, bool focusPassword, const QString &idField)
{
    LoginOutcome outcome;
    outcome.message = message;
    outcome.titled = titled;
    outcome.focusPassword = focusPassword;
    outcome.idField = idField;
    return outcome;
}
} // namespace

LoginOutcome runLogin(LoginContext &context, const QString &idField, const QString &passwordField)
{
    const QString wrongPassword = replies::loginFailureMessage(QStringLiteral("Failed"));
    // The check counts untrimmed characters, and a refusal here sends no request.
    if (passwordField.size() < 6)
        return refused(wrongPassword, true, true, idField);

    // A code is computed only for passwords longer than six characters; it pads a short id.
    QString id = idField;
    QString code;
    // A password of exactly six characters after trimming gets no code, so it can never count as
    // system-issued.
    if (passwordField.trimmed().size() > 6) {
        id = codeIdText(idField);
        code = systemPasswordCode(keptCharacters(passwordField), id);
    }

    context.inet.setRequestTimeout(kLoginTimeoutSeconds);
    const QString plain = frame::plainRequest({id.trimmed(), passwordField.trimmed(), kLoginVersion});
    const Inet::Result result =
        context.inet.OpenURL(frame::requestAddress(context.baseAddress, QStringLiteral("QMSGPW.asp"), plain));
    context.inet.Cancel();
    // A failed fetch counts as an empty reply.
    const replies::LoginReply reply = replies::parseLogin(result.ok() ? result.text : QString());

    SettingsStore &settings = context.settings;
    // Only a computed code that equals the untrimmed password exactly makes the password
    // system-issued.
    const bool systemIssued = !code.isEmpty() && passwordField == code;
    if (!systemIssued) {
        if (reply.word != QLatin1String("Pass")) {
            const bool known = reply.word == QLatin1String("Failed") || reply.word == QLatin1String("Locked")
                               || reply.word == QLatin1String("Ver Error") || reply.word == QLatin1String("Sys Maintain");
            // Unknown words, including the empty reply of a failed fetch, still get a message, but
            // without the title or the password focus.
            return refused(replies::loginFailureMessage(reply.word), known, known, id);
        }
        const QString slot = settings.main(QStringLiteral("num"));
        // The reply value goes into the used key of the slot that num names, e.g. num "2" writes
        // used2.
        settings.setMain(QStringLiteral("used") + slot, reply.value);
        LoginOutcome outcome;
        outcome.action = LoginOutcome::Enter;
        outcome.idField = id;
        outcome.handOver = {passwordField.trimmed(), id.trimmed(), settings.main(QStringLiteral("IP")), QString(), true};
        settings.setMain(QStringLiteral("id"), id);
        return outcome;
    }

    // For a system-issued password only Failed refuses. Any other word, even an empty reply,
    // continues into the first-use flow.
    if (reply.word == QLatin1String("Failed"))
        return refused(wrongPassword, true, true, id);

    // First use of a system-issued password: a new slot whose token is the kept characters.
    settings.setMain(QStringLiteral("num"), QStringLiteral("0"));
    settings.setMain(QStringLiteral("used1"), keptCharacters(passwordField));
    settings.setMain(QStringLiteral("num"), QStringLiteral("1"));
    // ItemFetcher later reads file_ser1 for slot 1, so the first downloaded item is named
    // R1000001.txt.FDN.
    settings.setMain(QStringLiteral("file_ser1"), QStringLiteral("1000001"));
    QString host = settings.main(QStringLiteral("IP"));
    if (host.trimmed().isEmpty())
        host = defaultServerHost();
    LoginOutcome outcome;
    outcome.action = LoginOutcome::Enter;
    outcome.firstUse = true;
    outcome.idField = id;
    // The password fields stay empty and cancel is disabled, so the settings window must be used
    // to set a new password.
    outcome.handOver = {QString(), id.trimmed(), host,
                        QStringLiteral("密碼") + QStringLiteral("為系統設定值,只能使用一次,請變更新密碼"), false};
    if (context.registerUnpackTool)
        context.registerUnpackTool();
    settings.setMain(QStringLiteral("id"), id);
    return outcome;
}

} // namespace qmr
