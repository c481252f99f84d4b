// A reference server on ephemeral ports of 127.0.0.1 over a small data set in a temporary
// directory, and a scripted client that speaks the request frame over verified HTTPS.
#pragma once

#include "common/Cp950.h"
#include "common/RequestFrame.h"
#include "server/RefServer.h"
#include "server/Store.h"

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <mutex>

namespace qmr::server::test {

struct Fetched {
    bool ok = false; // a reply came at all
    int status = 0;
    QByteArray body;
    QString text() const { return cp950::toText(body); }
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // GET /SSL/<page>?SN=<scrambled fields> over HTTPS (or /NSL/ over HTTP).
    Fetched page(const QString &name, const QStringList &fields, bool tls = true);
    Fetched get(const QString &path, bool tls = true);
    // Logs in and returns the token ("" when the login failed).
    QString login(const QString &id, const QString &password);

    QStringList logLines();

    static QDate today() { return QDate::currentDate(); }

    QTemporaryDir dir_;
    std::unique_ptr<RefServer> server_;
    std::unique_ptr<httplib::SSLClient> https_;
    std::unique_ptr<httplib::Client> http_;
    std::mutex logMutex_;
    QStringList log_;
};

} // namespace qmr::server::test
