#include "core/platform/proxypolicy.h"

#include <QNetworkProxy>
#include <QtTest>

namespace {

const char *const kVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// A proxy as one line: "direct", or "http host:port" with "user:password@"
// in front of the host when it carries credentials.
QString describe(const QNetworkProxy &proxy)
{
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

        const QString https = QStringLiteral("https://vh.example.com/v1/projects");
        const QString http = QStringLiteral("http://vh.example.com/v1/projects");
        QTest::newRow("nothing set") << QStringList() << https << "direct";
        QTest::newRow("https_proxy for https")
            << QStringList{"https_proxy=http://squid.site:3128"} << https << "http squid.site:3128";
        QTest::newRow("https_proxy not for http")
            << QStringList{"https_proxy=http://squid.site:3128"} << http << "direct";
        QTest::newRow("http_proxy for http")
            << QStringList{"http_proxy=http://squid.site:3128"} << http << "http squid.site:3128";
        QTest::newRow("http_proxy not for https")
            << QStringList{"http_proxy=http://squid.site:3128"} << https << "direct";
        QTest::newRow("upper-case HTTPS_PROXY")
            << QStringList{"HTTPS_PROXY=squid.site:3128"} << https << "http squid.site:3128";
        QTest::newRow("lower case first")
            << QStringList{"HTTPS_PROXY=upper:1", "https_proxy=lower:2"} << https << "http lower:2";
#ifndef Q_OS_WIN
        // Windows' variable names ignore case: there HTTP_PROXY is http_proxy.
        QTest::newRow("upper-case HTTP_PROXY left alone")
            << QStringList{"HTTP_PROXY=http://squid.site:3128"} << http << "direct";
#endif
        QTest::newRow("all_proxy as fallback")
            << QStringList{"all_proxy=socks5h://gate:1080"} << https << "socks5 gate:1080";
        QTest::newRow("ALL_PROXY as fallback")
            << QStringList{"ALL_PROXY=socks5://gate:1081"} << http << "socks5 gate:1081";
        QTest::newRow("scheme's own before all_proxy")
            << QStringList{"all_proxy=http://gate:1", "https_proxy=http://own:2"} << https
            << "http own:2";
        QTest::newRow("credentials, percent-decoded")
            << QStringList{"https_proxy=http://site%40office:p%3Ass@squid.site:3128"} << https
            << "http site@office:p:ss@squid.site:3128";
        QTest::newRow("no port: curl's default")
            << QStringList{"https_proxy=squid.site"} << https << "http squid.site:1080";
        QTest::newRow("https:// proxy unsupported")
            << QStringList{"https_proxy=https://squid.site:443"} << https << "direct";

        const QString squid = QStringLiteral("https_proxy=http://squid.site:3128");
        const QString proxied = QStringLiteral("http squid.site:3128");
        QTest::newRow("no_proxy host")
            << QStringList{squid, "no_proxy=vh.example.com"} << https << "direct";
        QTest::newRow("no_proxy suffix")
            << QStringList{squid, "no_proxy=example.com"} << https << "direct";
        QTest::newRow("no_proxy dotted suffix")
            << QStringList{squid, "no_proxy=other.org, .example.com"} << https << "direct";
        QTest::newRow("no_proxy partial label")
            << QStringList{squid, "no_proxy=ample.com"} << https << proxied;
        QTest::newRow("no_proxy with port")
            << QStringList{squid, "no_proxy=vh.example.com:443"} << https << "direct";
        QTest::newRow("no_proxy star") << QStringList{squid, "no_proxy=*"} << https << "direct";
        QTest::newRow("NO_PROXY") << QStringList{squid, "NO_PROXY=example.com"} << https
                                  << "direct";
        QTest::newRow("no_proxy other host")
            << QStringList{squid, "no_proxy=example.org"} << https << proxied;
        QTest::newRow("no_proxy address")
            << QStringList{squid, "no_proxy=10.1.2.3"} << "https://10.1.2.3/v1/"
            << "direct";
        QTest::newRow("no_proxy range")
            << QStringList{squid, "no_proxy=10.0.0.0/8"} << "https://10.1.2.3/v1/"
            << "direct";
        QTest::newRow("no_proxy range, outside")
            << QStringList{squid, "no_proxy=10.0.0.0/8"} << "https://192.168.1.1/v1/" << proxied;
        QTest::newRow("no_proxy IPv6")
            << QStringList{squid, "no_proxy=[fd00::5]:443"} << "https://[fd00::5]/v1/"
            << "direct";
        QTest::newRow("loopback never proxied") << QStringList{squid} << "https://127.0.0.1:8443/"
                                                << "direct";
        QTest::newRow("localhost never proxied") << QStringList{squid} << "https://localhost/"
                                                 << "direct";
        QTest::newRow("IPv6 loopback never proxied") << QStringList{squid} << "https://[::1]/"
                                                     << "direct";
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
        QCOMPARE(describe(proxyFor(QUrl(url))), expected);
    }

    // A proxy set in code answers instead of the environment, no_proxy
    // included; loopback stays direct, and the system setting returns to the
    // environment.
    void applicationProxyWins()
    {
        qputenv("https_proxy", "http://env:1");
        qputenv("no_proxy", "vh.example.com");
        const QUrl url(QStringLiteral("https://vh.example.com/v1/"));
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("app"), 3128,
                          QStringLiteral("site"), QStringLiteral("pw")));
        QCOMPARE(describe(proxyFor(url)), QStringLiteral("http site:pw@app:3128"));
        QCOMPARE(describe(proxyFor(QUrl(QStringLiteral("https://127.0.0.1:9/")))),
                 QStringLiteral("direct"));
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QCOMPARE(describe(proxyFor(url)), QStringLiteral("direct"));
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        QCOMPARE(describe(proxyFor(url)), QStringLiteral("direct")); // no_proxy again
        qunsetenv("no_proxy");
        QCOMPARE(describe(proxyFor(url)), QStringLiteral("http env:1"));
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
        QCOMPARE(describe(proxyFor(QUrl(QStringLiteral("https://inside.example.com/")))),
                 QStringLiteral("direct"));
        QCOMPARE(describe(proxyFor(QUrl(QStringLiteral("https://outside.example.com/")))),
                 QStringLiteral("http cache:8080"));
    }
};

QTEST_GUILESS_MAIN(TestProxyPolicy)
#include "tst_proxypolicy.moc"
