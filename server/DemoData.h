// The demo data set: users, job trees, about 200 items over the last 60 days, status records
// of every code, a sending program in the program box and an update list, all in Traditional
// Chinese, so that every feature of the client has something to show.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace qmr::server {

class Store;

struct DemoUser {
    QString id;
    QString password;
    QString what;
};

// The demo users with their initial passwords (the passwords are stored only as hashes).
QList<DemoUser> demoUsers();

// Fills the store; programDir is where the sending program and any built programs of the
// suite are found (the directory of the running server). False when a file cannot be written.
bool createDemoData(Store &store, const QString &programDir, const QDate &today,
                    QString *error = nullptr);

// The program file of the demo's sending job.
QString demoSenderName();

} // namespace qmr::server
