#include "failure.h"

#include "command.h"

#include <VHNetwork.h>

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

namespace {

// "host:port" of the server, or of the proxy in between, as people write it.
QString hostAndPort(const QUrl &url)
{
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(defaultPort));
}

QString origin(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString();
}

QString proxyOf(const QUrl &url)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty() || proxies.first().hostName().isEmpty())
        return QStringLiteral("in between");
    return QStringLiteral("%1:%2").arg(proxies.first().hostName()).arg(proxies.first().port());
}

QString tlsAdvice(const QString &detail)
{
    if (detail.contains(QLatin1String("unknown authority")))
        return QStringLiteral(": trust it with --cacert FILE");
    if (detail.contains(QLatin1String("expired")) ||
        detail.contains(QLatin1String("not valid yet")))
        return QStringLiteral(": the server's certificate must be renewed (or this computer's "
                              "clock is wrong)");
    if (detail.contains(QLatin1String("another name")))
        return QStringLiteral(": use the server address its certificate names");
    return QString();
}

FailureReport httpFailure(const VHError &error)
{
    const int status = error.httpStatus;
    if (status == 401)
        return {QStringLiteral("the server no longer accepts the saved login; log in again with: "
                               "vhpd login"),
                ExitAuth};
    if (error.kind == VHError::Kind::Server && !error.serverMessage.isEmpty())
        return {QStringLiteral("%1 (server code %2, HTTP %3)")
                    .arg(error.serverMessage)
                    .arg(error.serverCode)
                    .arg(status),
                status >= 502 && status <= 504 ? int(ExitUnreachable) : int(ExitFailed)};
    switch (status) {
    case 403:
        return {QStringLiteral("the server does not allow it (HTTP 403)"), ExitFailed};
    case 404:
        return {QStringLiteral("the server does not know it (HTTP 404)"), ExitFailed};
    case 413:
        return {QStringLiteral("it is larger than the server accepts (HTTP 413)"), ExitFailed};
    case 502:
    case 503:
    case 504:
        return {QStringLiteral("the service behind %1 is not available (HTTP %2); try again later")
                    .arg(origin(QUrl(error.url)))
                    .arg(status),
                ExitUnreachable};
    default:
        break;
    }
    if (status >= 500)
        return {QStringLiteral("the server failed (HTTP %1)").arg(status), ExitFailed};
    return {QStringLiteral("the server refused it (HTTP %1)").arg(status), ExitFailed};
}

} // namespace

FailureReport explainFailure(const VHError &error)
{
    const QUrl url(error.url);
    switch (error.kind) {
    case VHError::Kind::None:
        break;
    case VHError::Kind::ConnectionRefused:
        return {QStringLiteral("nothing answers at %1: check the server address and that the "
                               "server is running")
                    .arg(hostAndPort(url)),
                ExitUnreachable};
    case VHError::Kind::HostNotFound:
        return {QStringLiteral("the server name %1 cannot be found: check the server address")
                    .arg(url.host()),
                ExitUnreachable};
    case VHError::Kind::TimedOut:
        return {QStringLiteral("no answer from %1 within %2 s: try again, or allow more time with "
                               "--timeout SECONDS")
                    .arg(origin(url))
                    .arg(NetworkManager::instance().timeout() / 1000.0),
                ExitUnreachable};
    case VHError::Kind::Tls:
        return {error.detail + tlsAdvice(error.detail), ExitUnreachable};
    case VHError::Kind::Proxy:
        return {QStringLiteral("the proxy %1 cannot be reached (%2): check the proxy settings")
                    .arg(proxyOf(url), error.detail),
                ExitUnreachable};
    case VHError::Kind::ProxyAuthentication:
        return {QStringLiteral("the proxy %1 asks for credentials: put them in https_proxy as "
                               "http://user:password@host:port")
                    .arg(proxyOf(url)),
                ExitUnreachable};
    case VHError::Kind::Http:
    case VHError::Kind::Server:
        return httpFailure(error);
    case VHError::Kind::BadReply:
        return {QStringLiteral("the answer of %1 could not be read (%2): is it the service's "
                               "address?")
                    .arg(origin(url), error.detail),
                ExitFailed};
    case VHError::Kind::Network:
        return {QStringLiteral("the connection to %1 failed: %2").arg(origin(url), error.detail),
                ExitUnreachable};
    }
    return {QString(), ExitFailed};
}
