/*
 * Downloads the new items of every receive job into the local mailbox. runRefresh asks for each
 * job's download list, carries the running mark from reply to reply and passes the items in the
 * fetch window to one ItemFetcher. The fetcher stores each item file and its checked container
 * under consecutive serials. It reads the slot's stored serial on first use and keeps the next one
 * in memory. That serial is written back through flush after each job, on abort, at the end after
 * a file-system sync, and on destruction. Any failure ends the whole refresh with a message
 * through the view.
 */
#include "client/core/Refresh.h"

#include "client/core/JobConfig.h"
#include "client/core/MailboxNames.h"
#include "client/core/ReCheck.h"
#include "client/core/ServerReplies.h"
#include "common/Inet.h"
#include "common/Platform.h"
#include "common/RequestFrame.h"
#include "common/SettingsStore.h"

namespace qmr {

namespace {
constexpr int kErrorPageRetries = 10;
const QString kSystemError = QStringLiteral("系統異常,請聯絡系統管理員");

// A reply that starts with '<' is treated as a server error page, not as item data.
bool isErrorPage(const QByteArray &bytes) { return bytes.startsWith('<'); }

QString slotKey(const char *name, const QString &slot) { return QLatin1String(name) + slot; }
} // namespace

ItemFetcher::ItemFetcher(Inet &inet, SettingsStore &settings, const Session &session, RefreshView &view)
    : inet_(inet), settings_(settings), session_(session), view_(view)
{
}

ItemFetcher::~ItemFetcher() { flush(); }

void ItemFetcher::flush(bool durable)
{
    // The durable flush syncs the install directory's file system before the serial is written.
    if (durable)
        platform::syncFileSystem(session_.installDir);
    // Nothing is written before the first fetch has loaded a serial (serial_ below 0), or when the
    // stored value is already current.
    if (serial_ < 0 || serial_ == storedSerial_)
        return;
    settings_.setMain(slotKey("file_ser", slot_), QString::number(serial_));
    storedSerial_ = serial_;
}

QString ItemFetcher::itemAddress(const QString &ref, const QString &mark) const
{
    return frame::requestAddress(session_.baseAddress, QStringLiteral("QMSCS05.ASP"),
                                 frame::plainRequest({session_.userId, session_.token, ref, mark}));
}

FetchOutcome ItemFetcher::fetch(const QString &folderDirName, const QString &itemRef,
                                const QString &attachmentRef, const QString &mark)
{
    FetchOutcome outcome;
    // Every abort cancels the request, saves the serial reached so far, shows the message and
    // returns the outcome marked as aborted.
    auto abortWith = [&](const Failure &failure, const QString &message) {
        inet_.Cancel();
        flush();
        view_.showMessage(message);
        outcome.aborted = true;
        outcome.failure = failure;
        return outcome;
    };

    inet_.setRequestTimeout(session_.timeoutSeconds);
    Inet::Result item = inet_.OpenURL(itemAddress(itemRef, mark), Inet::Bytes);
    // An error page is fetched again up to ten times, so eleven requests in all when every reply
    // is an error page. A failed fetch ends the retries at once.
    for (int retry = 0; item.ok() && isErrorPage(item.bytes) && retry < kErrorPageRetries; ++retry)
        item = inet_.OpenURL(itemAddress(itemRef, mark), Inet::Bytes);
    if (!item.ok())
        return abortWith(item.failure, item.failure.description);
    if (isErrorPage(item.bytes)) {
        outcome.errorPage = true;
        return abortWith(Failure::none(), kSystemError);
    }
    if (item.bytes.isEmpty())
        return abortWith(Failure::none(), kSystemError);

    // The slot and its serial are read once per fetcher. A stored value that is not a number
    // aborts with TypeMismatch before anything is written.
    if (serial_ < 0) {
        slot_ = settings_.main(QStringLiteral("num"));
        bool serialOk = false;
        const qint64 stored = settings_.main(slotKey("file_ser", slot_)).toLongLong(&serialOk);
        if (!serialOk)
            return abortWith(Failure::of(FailureNumber::TypeMismatch), failureDescription(FailureNumber::TypeMismatch));
        serial_ = storedSerial_ = stored;
    }
    const qint64 serial = serial_;

    const QString dir = platform::joinPath(session_.installDir, folderDirName);
    const QString itemFile = platform::joinPath(dir, mailbox::newItemFileName(serial));
    // A failed write aborts without advancing the serial, so the next attempt reuses the same item
    // file name.
    if (const Failure failure = platform::replaceFile(itemFile, item.bytes))
        return abortWith(failure, failure.description);
    inet_.Cancel();

    if (!attachmentRef.trimmed().isEmpty()) {
        Inet::Result container = inet_.OpenURL(itemAddress(attachmentRef, mark), Inet::Bytes);
        if (!container.ok())
            return abortWith(container.failure, container.failure.description);
        QByteArray bytes = std::move(container.bytes);
        const ReCheckResult check = reCheck(bytes);
        // A Damaged container gets no status line. It is simply not stored, while the item file
        // already written stays.
        if (check.code == ReCheckResult::RepairedOne || check.code == ReCheckResult::RepairedTwo) {
            view_.appendStatus(QStringLiteral("嘗試修正") + QString::number(check.code) + QStringLiteral("個錯誤!"));
        } else if (check.code == ReCheckResult::NoContainer || check.code == ReCheckResult::ReadFailed) {
            view_.appendStatus(QStringLiteral("下載資料不正確!") + QString::number(check.code));
            view_.appendStatus(QStringLiteral("無法修正，請重新再下載。"));
        }
        view_.processEvents();
        if (check.storable()) {
            // Stray leading bytes found by reCheck are dropped so the stored container starts at
            // its header, e.g. a shift of 3 removes the first three bytes.
            if (check.shift != 0) {
                bytes.remove(0, check.shift);
                view_.appendStatus(QStringLiteral("修正資料位移."));
            }
            if (const Failure failure = platform::replaceFile(mailbox::containerName(itemFile), bytes))
                return abortWith(failure, failure.description);
        }
        inet_.Cancel();
    }

    // The serial advances only after the item and any container have been handled, so a damaged
    // container still uses up its serial.
    serial_ = serial + 1;
    return outcome;
}

QString downloadListAddress(const Session &session, const QString &folderDirName,
                            const QString &rangeKind, const QString &mark)
{
    return frame::requestAddress(session.baseAddress, session.listPage + QStringLiteral(".ASP"),
                                 frame::plainRequest({session.userId, session.token, folderDirName, rangeKind, mark}));
}

RefreshOutcome runRefresh(Inet &inet, SettingsStore &settings, const Session &session,
                          const QStringList &receiveJobs, RefreshView &view)
{
    RefreshOutcome outcome;
    view.appendStatus(QStringLiteral("取得下載清單"));
    const QString markKey = QStringLiteral("Timer_Mark_") + session.userId;
    // The mark is read from the per-user Timer_Mark_ key and is saved back only when every job has
    // finished.
    QString mark = replies::initialRunningMark(settings.main(markKey));
    bool newData = false;
    ItemFetcher fetcher(inet, settings, session, view);

    for (const QString &entry : receiveJobs) {
        const QString dirName = mailbox::folderDirName(jobs::jobCodeOfEntry(entry), session.userId);
        const QString name = jobs::displayNameOfEntry(entry);
        inet.setRequestTimeout(session.timeoutSeconds);
        const Inet::Result reply = inet.OpenURL(downloadListAddress(session, dirName, QStringLiteral("0"), mark));
        if (!reply.ok()) {
            inet.Cancel();
            view.showMessage(reply.failure.description);
            outcome.aborted = true;
            outcome.failure = reply.failure;
            return outcome;
        }
        const replies::DownloadList list = replies::parseDownloadList(reply.text);
        // A new mark from one list replaces the old one for the item fetches and the list requests
        // that follow.
        if (list.newMark)
            mark = *list.newMark;
        newData = newData || !list.items.isEmpty();

        // Only the items from window.start on are fetched. The status line counts them from 1
        // against window.shownTotal.
        const replies::FetchWindow window = replies::fetchWindow(list.items.size());
        for (qsizetype i = window.start, counter = 1; i < list.items.size(); ++i, ++counter) {
            view.appendStatus(QStringLiteral("....下載 ") + name + QStringLiteral(" --- ") + QString::number(counter)
                              + QLatin1Char('/') + QString::number(window.shownTotal));
            const FetchOutcome fetched = fetcher.fetch(dirName, list.items[i].item, list.items[i].attachment, mark);
            if (fetched.aborted) {
                outcome.aborted = true;
                outcome.errorPage = fetched.errorPage;
                outcome.failure = fetched.failure;
                return outcome;
            }
        }
        outcome.receiveJobProcessed = true;
        // The serial reached is saved after each job, without the file-system sync.
        fetcher.flush();
        view.folderFilled(dirName);
    }

    // The final flush syncs first, then the running mark is saved. An abort returns before both,
    // so the stored mark stays as it was.
    fetcher.flush(true);
    settings.setMain(markKey, mark);
    view.appendStatus(newData ? QStringLiteral("下載完畢!") : QStringLiteral("無新資料!"));
    inet.Cancel();
    return outcome;
}

} // namespace qmr
