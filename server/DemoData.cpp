/*
 * Builds a fixed demo data set in a Store. createDemoData creates each demo user with a state and
 * an admin flag, writes the same job tree for all, then fills receive items with fillItems and
 * status records with fillStatus. Each user's random generator is seeded from a constant plus the
 * user's index, so the same today gives the same items and times on every run. It then copies
 * programs into the program box, writes update.lst, and writes server.ini only when none exists.
 */
#include "server/DemoData.h"

#include "common/PasswordCode.h"
#include "server/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace qmr::server {

namespace {

// The undated placeholder: 19 dashes, the length of a "yyyy/MM/dd HH:mm:ss" timestamp.
const QString kDash19 = QStringLiteral("-------------------");

// A receive job that items are filed under: its code, its display name and the topic used in
// subjects and bodies.
struct ReceiveJob {
    const char *code;
    const char *name;
    const char *topic;
};

const ReceiveJob kReceiveJobs[] = {
    {"SALE01RV", "銷售日報", "門市銷售彙總"},
    {"ORDR02RV", "訂單通知", "客戶訂單確認"},
    {"NEWS03RV", "公告事項", "系統與作業公告"},
};

const char *const kRegions[] = {"北區", "中區", "南區", "東區", "離島"};

// The three "R" rows carry the codes of kReceiveJobs, under which fillItems files its items, and
// the "S" row's code is the stem of demoSenderName().
QList<Job> demoJobs()
{
    return {
        {QStringLiteral("收件作業"), QStringLiteral("G"), QStringLiteral("RECV"), QStringLiteral("0"), QStringLiteral("1")},
        {QStringLiteral("銷售日報"), QStringLiteral("R"), QStringLiteral("SALE01RV"), QStringLiteral("1"), QStringLiteral("2")},
        {QStringLiteral("訂單通知"), QStringLiteral("R"), QStringLiteral("ORDR02RV"), QStringLiteral("1"), QStringLiteral("3")},
        {QStringLiteral("公告事項"), QStringLiteral("R"), QStringLiteral("NEWS03RV"), QStringLiteral("1"), QStringLiteral("4")},
        {QStringLiteral("傳送作業"), QStringLiteral("G"), QStringLiteral("SEND"), QStringLiteral("0"), QStringLiteral("5")},
        {QStringLiteral("上傳銷售資料"), QStringLiteral("S"), QStringLiteral("UPLD01CS"), QStringLiteral("5"), QStringLiteral("6")},
    };
}

// Returns a CSV header plus 12 rows. The region cycles through the five regions and the goods
// through the six items, and each amount is the quantity (1 to 79) times a unit price from 20 to
// 119.
QByteArray csvTable(QRandomGenerator &rng, const QDate &date)
{
    QString csv = QStringLiteral("日期,門市,品項,數量,金額\n");
    const char *const goods[] = {"綠茶", "咖啡", "麵包", "便當", "礦泉水", "餅乾"};
    for (int i = 0; i < 12; ++i) {
        const int qty = int(rng.bounded(1, 80));
        csv += QStringLiteral("%1,%2門市,%3,%4,%5\n")
                   .arg(date.toString(QStringLiteral("yyyy/MM/dd")),
                        QString::fromUtf8(kRegions[i % 5]), QString::fromUtf8(goods[i % 6]))
                   .arg(qty)
                   .arg(qty * int(rng.bounded(20, 120)));
    }
    return csv.toUtf8();
}

// Fills one user's receive jobs with `count` items spread over the last 60 days.
bool fillItems(Store &store, const QString &id, int count, const QDate &today, quint32 seed)
{
    QRandomGenerator rng(seed);
    for (int n = 0; n < count; ++n) {
        const ReceiveJob &job = kReceiveJobs[n % 3];
        // Ages spread evenly: with count 200, item 199 gets 199*60/200 = 59 days back; with count
        // 12, item 11 gets 55. A zero count never enters the loop, so there is no division by
        // zero.
        const int age = int((qint64(n) * 60) / count);
        const QDate date = today.addDays(-age);
        const QString region = QString::fromUtf8(kRegions[rng.bounded(5)]);
        // The stem joins the date and a three-digit index, so item 7 gets yyyyMMdd-007 and stems
        // stay distinct within a user.
        const QString stem = date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-%1").arg(n, 3, 10, QLatin1Char('0'));
        QString subject = QStringLiteral("【%1】%2 %3%4")
                              .arg(QString::fromUtf8(job.name), date.toString(QStringLiteral("M月d日")),
                                   region, QString::fromUtf8(job.topic));
        // Every fourth subject is long enough to be cut in the item list.
        if (n % 4 == 1)
            subject += QStringLiteral("及各營業據點庫存異動、退貨調撥與應收帳款明細之彙整通知（請各單位主管於期限內確認並回覆）");
        // A few items carry no date: the 19 dashes.
        const bool undated = n % 37 == 5;
        // With n % 37 == 5, items 5, 42, 79 and so on are undated; the others get a time from
        // 08:00:00 to 18:59:59.
        const QString dateText = undated ? kDash19
                                         : QStringLiteral("%1 %2:%3:%4")
                                               .arg(date.toString(QStringLiteral("yyyy/MM/dd")))
                                               .arg(rng.bounded(8, 19), 2, 10, QLatin1Char('0'))
                                               .arg(rng.bounded(0, 60), 2, 10, QLatin1Char('0'))
                                               .arg(rng.bounded(0, 60), 2, 10, QLatin1Char('0'));
        QString body = QStringLiteral("各位同仁您好：\n\n本件為%1%2之%3，資料日期 %4。\n")
                           .arg(region, QString::fromUtf8(job.name), QString::fromUtf8(job.topic),
                                date.toString(QStringLiteral("yyyy年M月d日")));
        // Each body gets two to seven numbered lines of quantities and amounts.
        for (int line = 0; line < int(rng.bounded(2, 8)); ++line)
            body += QStringLiteral("%1. 第%2項：處理數量 %3 筆，金額新台幣 %4 元整。\n")
                        .arg(line + 1)
                        .arg(line + 1)
                        .arg(rng.bounded(1, 500))
                        .arg(rng.bounded(1000, 900000));
        body += QStringLiteral("\n如有疑問請洽系統管理員。\n業務資料傳輸系統 敬上\n");

        QString attName;
        QByteArray att;
        // Attachments follow n % 6. 0 gives a text file that repeats the body and 2 a CSV table. 4
        // gives random bytes only when n % 12 == 4 (items 4, 16, 28…), so items 10, 22… and every
        // odd item carry none.
        switch (n % 6) {
        case 0:
            attName = QStringLiteral("說明.txt");
            att = (QStringLiteral("%1 %2 說明\n").arg(date.toString(QStringLiteral("yyyy/MM/dd")), region) + body).toUtf8();
            break;
        case 2:
            attName = QStringLiteral("銷售明細.csv");
            att = csvTable(rng, date);
            break;
        case 4:
            if (n % 12 == 4) {
                attName = QStringLiteral("原始資料.bin");
                att.resize(int(rng.bounded(512, 4096)));
                for (char &c : att)
                    c = char(rng.bounded(256));
            }
            break;
        default:
            break;
        }
        // The note field is "有" only when an attachment exists, and empty otherwise.
        const QString note = attName.isEmpty() ? QString() : QStringLiteral("有");
        if (!store.addItem(id, QString::fromLatin1(job.code), stem, subject, note, dateText, body,
                           attName, att))
            return false;
    }
    // Only the last three days are new; the rest is there for the history download.
    for (const ReceiveJob &job : kReceiveJobs)
        store.markDelivered(id, QString::fromLatin1(job.code), today.addDays(-2));
    return true;
}

// Appends two records for each of the 18 codes, 36 in all. Record i falls (i*3) mod 35 days back,
// at hour 8 + i % 10 and minute i*7 mod 60, so i = 12 lands yesterday at 10:24.
bool fillStatus(Store &store, const QString &id, const QDate &today)
{
    const char *const codes[] = {"9", "U", "T", "I", "0", "D", "F", "R", "E",
                                 "C", "A", "P", "Q", "M", "S", "K", "X", "O"};
    const char *const jobs[] = {"上傳銷售資料", "訂單通知", "銷售日報"};
    int i = 0;
    for (const char *code : codes) {
        for (int k = 0; k < 2; ++k, ++i) {
            const QDateTime time(today.addDays(-(i * 3) % 35), QTime(8 + i % 10, (i * 7) % 60));
            if (!store.appendStatus(id, time, QString::fromLatin1(code), QString::fromUtf8(jobs[i % 3]),
                                    QStringLiteral("批次 %1").arg(1000 + i)))
                return false;
        }
    }
    return true;
}

// QFile::copy does not overwrite an existing file, so the old target is removed first; a missing
// source returns false without touching the target.
bool copyProgram(const QString &from, const QString &to)
{
    if (!QFileInfo(from).isFile())
        return false;
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

QString demoSenderName()
{
    return QStringLiteral("UPLD01CS.exe");
}

QList<DemoUser> demoUsers()
{
    // INIT01's password comes from systemPasswordCode, making it a system-issued password: login
    // turns it into the expected token, and passwordChange refuses such a password as a new one.
    const QString initial = systemPasswordCode(QStringLiteral("QMR8"), QStringLiteral("INIT01"));
    return {
        {QStringLiteral("DEMO01"), QStringLiteral("QMRDEMO1"), QStringLiteral("一般使用者，約 200 筆郵件")},
        {QStringLiteral("INIT01"), initial, QStringLiteral("系統設定密碼（首次登入須變更）")},
        {QStringLiteral("LOCK01"), QStringLiteral("LOCKED99"), QStringLiteral("帳號已鎖定")},
        {QStringLiteral("STOP01"), QStringLiteral("STOPPED9"), QStringLiteral("帳號已停用")},
        {QStringLiteral("USED01"), QStringLiteral("USEDUSE1"), QStringLiteral("已登入過")},
        {QStringLiteral("ADMIN01"), QStringLiteral("ADMIN123"), QStringLiteral("管理者")},
    };
}

bool createDemoData(Store &store, const QString &programDir, const QDate &today, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QList<DemoUser> users = demoUsers();
    // Parallel to demoUsers() by index, so both lists must keep the same length and order.
    const UserState states[] = {UserState::Active, UserState::Active, UserState::Locked,
                                UserState::Stopped, UserState::LoggedIn, UserState::Active};
    for (int i = 0; i < users.size(); ++i) {
        const DemoUser &u = users.at(i);
        if (!store.createUser(u.id, u.password, states[i], u.id == QLatin1String("ADMIN01"))
            || !store.writeJobs(u.id, demoJobs()))
            return fail(QStringLiteral("cannot write user ") + u.id);
        // DEMO01 gets 200 items and every other user 12.
        const int items = u.id == QLatin1String("DEMO01") ? 200 : 12;
        if (!fillItems(store, u.id, items, today, 2026u + quint32(i)) || !fillStatus(store, u.id, today))
            return fail(QStringLiteral("cannot write the items of ") + u.id);
    }

    // The program box: the sending program, and whatever programs of the suite were built.
    const QString box = store.path(QStringLiteral("progbox/"));
    QDir().mkpath(box);
    // The sending program is required; if it cannot be copied, the build ends with an error.
    if (!copyProgram(programDir + QStringLiteral("/qmr-demo-sender"), box + demoSenderName()))
        return fail(QStringLiteral("the demo sending program is missing beside the server"));
    const QStringList suite{QStringLiteral("QMRmain.exe"), QStringLiteral("UnzipK4N.exe"),
                            QStringLiteral("libK4NZip.so")};
    for (const QString &name : suite) {
        // Suite programs are optional: each is tried beside the server, then in ../lib, and
        // failure of both is ignored.
        if (!copyProgram(programDir + QLatin1Char('/') + name, box + name))
            copyProgram(programDir + QStringLiteral("/../lib/") + name, box + name);
    }

    QFile list(store.path(QStringLiteral("update.lst")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot write update.lst"));
    QString text = QStringLiteral(
        "# 線上更新清單：每行一個程式檔名（最多 20 字元），可加上 \",日期\"（yyyy/MM/dd 或日序號）；\n"
        "# 未寫日期時取 progbox/ 中該檔的修改日期，progbox/ 中沒有的檔案不列出。\n");
    // The list names every suite program, whether or not it was copied.
    for (const QString &name : suite)
        text += name + QLatin1Char('\n');
    text += demoSenderName() + QLatin1Char('\n');
    list.write(text.toUtf8());

    QFile ini(store.path(QStringLiteral("server.ini")));
    // An existing server.ini is left unchanged, which keeps any maintenance setting already in it.
    if (!ini.exists() && ini.open(QIODevice::WriteOnly))
        ini.write("[server]\n; true: every login is answered \"Sys Maintain\"\nmaintenance=false\n");
    return true;
}

} // namespace qmr::server
