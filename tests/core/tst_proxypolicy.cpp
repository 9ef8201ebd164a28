#include "core/platform/proxypolicy.h"

#include <QNetworkProxy>
#include <QtTest>

namespace {

const char *const kVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// The proxy for `url` as one line: "direct", or "http host:port" with
// "user:password@" in front of the host when it carries credentials.
QString proxyOf(const QString &url)
{
    const QNetworkProxy proxy = proxyFor(QUrl(url));
    if (proxy.type() == QNetworkProxy::NoProxy)
        return QStringLiteral("direct");
    const QString kind = proxy.type() == QNetworkProxy::HttpProxy     ? QStringLiteral("http")
                         : proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5")
                                                                      : QStringLiteral("other");
    const QString credentials = proxy.user().isEmpty()
                                    ? QString()
                                    : proxy.user() + QLatin1Char(':') + proxy.password() + '@';
    return QStringLiteral("%1 %2%3:%4").arg(kind, credentials, proxy.hostName()).arg(proxy.port());
}

} // namespace

// Which proxy each request goes through, from the environment and from the
// application's own settings; the transports take this answer as it is.
class TestProxyPolicy : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        for (const char *name : kVariables)
            qunsetenv(name);
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }
    void cleanup() { init(); }

    void fromEnvironment_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const QStringList &environment, const QString &url,
                            const QString &expected) {
            QTest::newRow(name) << environment << url << expected;
        };

        const QString https = QStringLiteral("https://vh.example.com/v1/projects");
        const QString http = QStringLiteral("http://vh.example.com/v1/projects");
        const QString squid = QStringLiteral("https_proxy=http://squid.site:3128");
        const QString proxied = QStringLiteral("http squid.site:3128");
        row("nothing set", {}, https, "direct");
        row("https_proxy for https", {squid}, https, proxied);
        row("https_proxy not for http", {squid}, http, "direct");
        row("http_proxy for http", {"http_proxy=http://squid.site:3128"}, http, proxied);
        row("http_proxy not for https", {"http_proxy=http://squid.site:3128"}, https, "direct");
        row("upper-case HTTPS_PROXY", {"HTTPS_PROXY=squid.site:3128"}, https, proxied);
        row("lower case first", {"HTTPS_PROXY=upper:1", "https_proxy=lower:2"}, https,
            "http lower:2");
#ifndef Q_OS_WIN
        // Windows' variable names ignore case: there HTTP_PROXY is http_proxy.
        row("upper-case HTTP_PROXY left alone", {"HTTP_PROXY=http://squid.site:3128"}, http,
            "direct");
#endif
        row("all_proxy as fallback", {"all_proxy=socks5h://gate:1080"}, https, "socks5 gate:1080");
        row("ALL_PROXY as fallback", {"ALL_PROXY=socks5://gate:1081"}, http, "socks5 gate:1081");
        row("scheme's own before all_proxy",
            {"all_proxy=http://gate:1", "https_proxy=http://own:2"}, https, "http own:2");
        row("credentials, percent-decoded",
            {"https_proxy=http://site%40office:p%3Ass@squid.site:3128"}, https,
            "http site@office:p:ss@squid.site:3128");
        row("no port: curl's default", {"https_proxy=squid.site"}, https, "http squid.site:1080");
        row("https:// proxy unsupported", {"https_proxy=https://squid.site:443"}, https, "direct");
        row("proxy without a host", {"https_proxy=http://:3128"}, https, "direct");

        row("no_proxy host", {squid, "no_proxy=vh.example.com"}, https, "direct");
        row("no_proxy suffix", {squid, "no_proxy=example.com"}, https, "direct");
        row("no_proxy dotted suffix", {squid, "no_proxy=other.org, .example.com"}, https, "direct");
        row("no_proxy partial label", {squid, "no_proxy=ample.com"}, https, proxied);
        row("no_proxy with port", {squid, "no_proxy=vh.example.com:443"}, https, "direct");
        row("no_proxy star", {squid, "no_proxy=*"}, https, "direct");
        row("no_proxy wildcard domain", {squid, "no_proxy=*.example.com"}, https, "direct");
        row("no_proxy for a name ending in a dot", {squid, "no_proxy=vh.example.com"},
            "https://vh.example.com./v1/", "direct");
        row("NO_PROXY", {squid, "NO_PROXY=example.com"}, https, "direct");
        row("no_proxy other host", {squid, "no_proxy=example.org"}, https, proxied);
        row("no_proxy address", {squid, "no_proxy=10.1.2.3"}, "https://10.1.2.3/v1/", "direct");
        row("no_proxy range", {squid, "no_proxy=10.0.0.0/8"}, "https://10.1.2.3/v1/", "direct");
        row("no_proxy range, outside", {squid, "no_proxy=10.0.0.0/8"}, "https://192.168.1.1/v1/",
            proxied);
        row("no_proxy IPv6", {squid, "no_proxy=[fd00::5]:443"}, "https://[fd00::5]/v1/", "direct");
        row("loopback never proxied", {squid}, "https://127.0.0.1:8443/", "direct");
        row("localhost never proxied", {squid}, "https://localhost/", "direct");
        row("IPv6 loopback never proxied", {squid}, "https://[::1]/", "direct");
    }

    void fromEnvironment()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        for (const QString &assignment : environment) {
            const int equals = assignment.indexOf(QLatin1Char('='));
            qputenv(assignment.left(equals).toLatin1().constData(),
                    assignment.mid(equals + 1).toUtf8());
        }
        QCOMPARE(proxyOf(url), expected);
    }

    // A proxy set in code answers instead of the environment, no_proxy
    // included; loopback stays direct, and the system setting returns to the
    // environment.
    void applicationProxyWins()
    {
        qputenv("https_proxy", "http://env:1");
        qputenv("no_proxy", "vh.example.com");
        const QString url = QStringLiteral("https://vh.example.com/v1/");
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("app"), 3128,
                          QStringLiteral("site"), QStringLiteral("pw")));
        QCOMPARE(proxyOf(url), QStringLiteral("http site:pw@app:3128"));
        QCOMPARE(proxyOf("https://127.0.0.1:9/"), QStringLiteral("direct"));
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QCOMPARE(proxyOf(url), QStringLiteral("direct"));
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        QCOMPARE(proxyOf(url), QStringLiteral("direct")); // no_proxy again
        qunsetenv("no_proxy");
        QCOMPARE(proxyOf(url), QStringLiteral("http env:1"));
    }

    // A factory set in code is asked for every URL; an answer neither backend
    // can use is passed over.
    void applicationFactoryAnswersPerUrl()
    {
        struct Factory : QNetworkProxyFactory
        {
            QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
            {
                if (query.url().host() == QLatin1String("inside.example.com"))
                    return {QNetworkProxy(QNetworkProxy::NoProxy)};
                return {
                    QNetworkProxy(QNetworkProxy::FtpCachingProxy, QStringLiteral("ftp"), 21),
                    QNetworkProxy(QNetworkProxy::HttpCachingProxy, QStringLiteral("cache"), 8080)};
            }
        };
        QNetworkProxyFactory::setApplicationProxyFactory(new Factory);
        QCOMPARE(proxyOf("https://inside.example.com/"), QStringLiteral("direct"));
        QCOMPARE(proxyOf("https://outside.example.com/"), QStringLiteral("http cache:8080"));
    }
};

QTEST_GUILESS_MAIN(TestProxyPolicy)
#include "tst_proxypolicy.moc"
