#include "common/Inet.h"

#include "common/Cp950.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <climits>

namespace qmr {

namespace {

// Errors that Qt derives from the HTTP status of a reply that did arrive whole; the body is then
// the server's content (an error page), not a transport failure.
bool isStatusError(QNetworkReply::NetworkError e)
{
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
        || e == QNetworkReply::ProtocolInvalidOperationError
        || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

int failureNumberFor(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::HostNotFoundError:
        return FailureNumber::HostNotFound;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return FailureNumber::ConnectFailed;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return FailureNumber::RequestTimedOut;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::OperationCanceledError:
        return FailureNumber::ConnectionLost;
    case QNetworkReply::SslHandshakeFailedError:
        return FailureNumber::SecureChannelFailed;
    case QNetworkReply::ProtocolUnknownError:
        return FailureNumber::UrlMalformed;
    default:
        return FailureNumber::FetchFailed;
    }
}

Failure describedFailure(int number, const QString &detail)
{
    if (detail.isEmpty())
        return Failure::of(number);
    return Failure::of(number, failureDescription(number) + QStringLiteral(" (") + detail
                                   + QLatin1Char(')'));
}

// The system store plus the certificates of QMR_CA_FILE. Adding certificates to a configuration
// turns off Qt's on-demand loading of the system roots, so they are listed explicitly then.
QSslConfiguration verifyingConfiguration(const QByteArray &caFile, qsizetype *extraCount)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    *extraCount = 0;
    if (caFile.isEmpty())
        return ssl;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(
        QFile::decodeName(caFile), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (extra.isEmpty()) {
        qWarning("QMR_CA_FILE names no readable PEM certificate; using the system store only");
        return ssl;
    }
    ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    *extraCount = extra.size();
    return ssl;
}

} // namespace

Inet::Inet(QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    // Redirects come back as content: a redirect elsewhere is not the server's answer.
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // QMR_CA_FILE is read now; the TLS configuration (which loads the TLS library) is built at
    // the first fetch, so that a window holding an Inet shows without waiting for it.
    m_caFile = qgetenv("QMR_CA_FILE");
}

const QSslConfiguration &Inet::sslConfiguration()
{
    if (!m_ssl)
        m_ssl = verifyingConfiguration(m_caFile, &m_extraCaCount);
    return *m_ssl;
}

Inet::~Inet()
{
    if (m_reply) {
        // Destroyed from a handler that ran during a fetch: end the fetch; OpenURL returns
        // without touching this object again.
        *m_destroyed = true;
        m_reply->abort();
        m_loop->quit();
    }
}

void Inet::setRequestTimeout(int seconds) { m_requestTimeout = seconds; }

Inet::Result Inet::OpenURL(const QString &address, DataType type)
{
    Result result;
    if (m_reply) {
        result.failure = Failure::of(FailureNumber::StillExecuting);
        return result;
    }

    const QUrl url(address);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.failure = describedFailure(FailureNumber::UrlMalformed, address);
        return result;
    }

    QNetworkRequest request(url);
    // The server speaks HTTP/1.1; offering HTTP/2 only adds a negotiation.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // No content coding: the body arrives as sent, and Content-Length counts exactly its bytes.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    if (scheme == QLatin1String("https"))
        request.setSslConfiguration(sslConfiguration());

    bool destroyed = false;
    QEventLoop loop;
    QTimer deadline;
    m_cancelled = false;
    m_timedOut = false;
    m_destroyed = &destroyed;
    m_loop = &loop;
    QNetworkReply *reply = m_nam->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    m_runningTimeout = qMin(m_requestTimeout, INT_MAX / 1000);
    if (m_runningTimeout > 0) {
        // Qt's transfer timeout restarts with every byte; this one bounds the whole exchange.
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        connect(&deadline, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            if (m_reply)
                m_reply->abort();
        });
        deadline.start(m_runningTimeout * 1000);
    }
    if (!reply->isFinished())
        loop.exec();
    if (destroyed) {
        result.failure = describedFailure(FailureNumber::ConnectionLost,
                                          QStringLiteral("the fetch component was closed"));
        return result;
    }
    deadline.stop();
    m_reply = nullptr;
    m_loop = nullptr;
    m_destroyed = nullptr;

    result = finish(reply, type);
    delete reply;
    return result;
}

Inet::Result Inet::finish(QNetworkReply *reply, DataType type)
{
    Result result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.httpStatus = status.isValid() ? status.toInt() : 0;

    const QNetworkReply::NetworkError error = reply->error();
    if (m_timedOut) {
        result.failure = describedFailure(
            FailureNumber::RequestTimedOut,
            QStringLiteral("no complete reply within %1 s").arg(m_runningTimeout));
        return result;
    }
    if (m_cancelled) {
        result.failure = describedFailure(FailureNumber::ConnectionLost,
                                          QStringLiteral("the request was cancelled"));
        return result;
    }
    if (error != QNetworkReply::NoError && !(result.httpStatus >= 400 && isStatusError(error))) {
        result.failure = describedFailure(failureNumberFor(error), reply->errorString());
        return result;
    }

    result.bytes = reply->readAll();
    // Guard against a body that ended early yet was reported complete.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool bodyless = result.httpStatus == 204 || result.httpStatus == 304
                          || (result.httpStatus >= 100 && result.httpStatus < 200);
    if (announced.isValid() && !bodyless && announced.toLongLong() != result.bytes.size()) {
        result.failure = describedFailure(
            FailureNumber::ConnectionLost,
            QStringLiteral("%1 of %2 bytes").arg(result.bytes.size()).arg(announced.toLongLong()));
        result.bytes.clear();
        return result;
    }

    if (type == Text) {
        cp950::Decoded decoded = cp950::decode(result.bytes);
        result.text = std::move(decoded.text);
        result.invalidBytes = decoded.invalidBytes;
    }
    return result;
}

void Inet::Cancel()
{
    if (!m_reply)
        return;
    m_cancelled = true;
    m_reply->abort();
}

} // namespace qmr
