#include "fieldservers.h"
#include "testserver.h"

#include "VHPlatform.h"
#include "VHPrimaryData.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

Q_DECLARE_METATYPE(VHError::Kind)
Q_DECLARE_METATYPE(NetworkManager::Backend)

namespace QTest {
template<> char *toString(const VHError::Kind &kind)
{
    return qstrdup(qPrintable(VHError::kindName(kind)));
}
} // namespace QTest

namespace {

// Where a client learns of proxies and extra authorities outside the code.
const char *const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
const char *const kAuthorityVariables[] = {"SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE"};

const char *const kCheckPath = "/v1/field/check";
const int kExchangeTimeoutMs = 15000;

void unsetAll()
{
    for (const char *name : kProxyVariables)
        qunsetenv(name);
    for (const char *name : kAuthorityVariables)
        qunsetenv(name);
}

QString transportName(NetworkManager::Backend backend)
{
    return backend == NetworkManager::Backend::Qt ? QStringLiteral("qt") : QStringLiteral("curl");
}

// A child process's environment: no proxy, the given transport.
QProcessEnvironment childEnvironment(NetworkManager::Backend backend)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : kProxyVariables)
        environment.remove(QLatin1String(name));
    environment.insert("VHPD_TRANSPORT", transportName(backend));
    return environment;
}

// What one GET came to.
struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    VHError failure;
    int status = 0;
};

Outcome fetch(const QString &url)
{
    NetworkEventLoop loop(NetworkManager::instance().get(url));
    loop.exec();
    return {loop.error(), loop.failure(), loop.httpStatus()};
}

// The child's side of trustAddedAuthorities(): one GET in a fresh process,
// whose transport reads the environment's authorities when it is created.
// Prints the outcome as JSON.
int fetchInChild(const QStringList &arguments)
{
    const int authority = arguments.indexOf(QStringLiteral("--add-authority"));
    if (authority > 0)
        NetworkManager::instance().addCaCertificates(
            QSslCertificate::fromPath(arguments.value(authority + 1)));
    NetworkManager::instance().setTimeout(kExchangeTimeoutMs);
    const Outcome outcome =
        fetch(arguments.value(arguments.indexOf(QStringLiteral("--fetch")) + 1));
    const QJsonObject json{{QStringLiteral("kind"), VHError::kindName(outcome.failure.kind)},
                           {QStringLiteral("status"), outcome.status},
                           {QStringLiteral("detail"), outcome.failure.detail}};
    std::fputs(QJsonDocument(json).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

// The upstream's reply to a proxied or forwarded request.
const QJsonObject kChecked{{"checked", true}};

} // namespace

// The library against the servers a client meets in a company's network: a
// real forward proxy (squid) chosen by the environment or the application,
// and a real TLS front (nginx) with its own limits, over both transports.
class tst_FieldNetworks : public QObject
{
    Q_OBJECT
public:
    // How the application configures the proxy, beside the environment.
    enum class Configured {
        Nothing,          // the environment decides
        NoProxy,          // QNetworkProxy::setApplicationProxy(NoProxy)
        OpenProxy,        // QNetworkProxy::setApplicationProxy(squid)
        OpenProxyFactory, // a QNetworkProxyFactory that names squid
        ClosedProxy,      // an application proxy on which nothing listens
        GuardedAccount,   // squid's guarded port with the proxy account
        GuardedWrongPassword,
    };
    Q_ENUM(Configured)

private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void proxyRoute_data();
    void proxyRoute();
    void trustAddedAuthorities_data();
    void trustAddedAuthorities();
    void uploadLimit_data();
    void uploadLimit();
    void upstreamGone();
    void connectionsEndAfterTheirRequests_data();
    void connectionsEndAfterTheirRequests();
    void commandLineTrustsItsAuthority_data();
    void commandLineTrustsItsAuthority();

private:
    // Replaces {open}, {guarded}, {closed}, {plain} and {tls} by the proxies'
    // URLs and the upstream's and nginx's ports, {openPort} and {guardedPort}
    // by squid's ports, {user} and {password} by the proxy account
    // (percent-encoded).
    QString expand(QString text) const;
    void configure(Configured configured);
    // squid's access log lines since init(), once there are as many as
    // `expected` and the last of them has been written (or 3 s have passed).
    QStringList proxyLinesOnceWritten(const QStringList &expected) const;

    std::unique_ptr<TestServer> m_upstream;
    std::unique_ptr<FieldServers> m_servers;
    int m_closedPort = 0;
    int m_proxyLinesBefore = 0;
};

QString tst_FieldNetworks::expand(QString text) const
{
    const QString proxy = QStringLiteral("http://127.0.0.1:%1");
    const QByteArray encodedPassword = QUrl::toPercentEncoding(FieldServers::proxyPassword());
    text.replace(QLatin1String("{open}"), proxy.arg(m_servers->openProxyPort()));
    text.replace(QLatin1String("{guarded}"), proxy.arg(m_servers->guardedProxyPort()));
    text.replace(QLatin1String("{closed}"), proxy.arg(m_closedPort));
    text.replace(QLatin1String("{openPort}"), QString::number(m_servers->openProxyPort()));
    text.replace(QLatin1String("{guardedPort}"), QString::number(m_servers->guardedProxyPort()));
    text.replace(QLatin1String("{plain}"), QString::number(m_upstream->port()));
    text.replace(QLatin1String("{tls}"), QString::number(m_servers->tlsPort()));
    text.replace(QLatin1String("{user}"), FieldServers::proxyUser());
    text.replace(QLatin1String("{password}"), QString::fromLatin1(encodedPassword));
    return text;
}

QStringList tst_FieldNetworks::proxyLinesOnceWritten(const QStringList &expected) const
{
    const QDeadlineTimer deadline(3000);
    QStringList lines = m_servers->proxyLog().mid(m_proxyLinesBefore);
    while (!expected.isEmpty() &&
           (lines.size() < expected.size() || lines.last() != expected.last()) &&
           !deadline.hasExpired()) {
        QTest::qWait(20);
        lines = m_servers->proxyLog().mid(m_proxyLinesBefore);
    }
    return lines;
}

void tst_FieldNetworks::configure(Configured configured)
{
    // Hands out squid for every query, as a client's own factory might.
    class SquidFactory : public QNetworkProxyFactory
    {
    public:
        explicit SquidFactory(int port)
            : m_port(port)
        {}
        QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
        {
            return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                  quint16(m_port))};
        }

    private:
        int m_port;
    };

    const auto squid = [](int port, const QString &user = QString(),
                          const QString &password = QString()) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(
            QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(port), user, password));
    };
    switch (configured) {
    case Configured::Nothing:
        break;
    case Configured::NoProxy:
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        break;
    case Configured::OpenProxy:
        squid(m_servers->openProxyPort());
        break;
    case Configured::OpenProxyFactory:
        QNetworkProxyFactory::setApplicationProxyFactory(
            new SquidFactory(m_servers->openProxyPort()));
        break;
    case Configured::ClosedProxy:
        squid(m_closedPort);
        break;
    case Configured::GuardedAccount:
        squid(m_servers->guardedProxyPort(), FieldServers::proxyUser(),
              FieldServers::proxyPassword());
        break;
    case Configured::GuardedWrongPassword:
        squid(m_servers->guardedProxyPort(), FieldServers::proxyUser(),
              QStringLiteral("not the password"));
        break;
    }
}

// Every test runs over each transport.
void tst_FieldNetworks::initTestCase_data()
{
    QTest::addColumn<NetworkManager::Backend>("backend");
    QTest::newRow("qt") << NetworkManager::Backend::Qt;
    QTest::newRow("curl") << NetworkManager::Backend::Curl;
}

void tst_FieldNetworks::initTestCase()
{
    m_upstream = std::make_unique<TestServer>();
    m_servers = std::make_unique<FieldServers>(QStringLiteral(VHPD_FIELD_RUN_DIR));
    QString error;
    QVERIFY2(m_servers->start(m_upstream->port(), error), qPrintable(error));
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    m_closedPort = probe.serverPort();
    // nginx's authority, for every request of this process but those that
    // check the trust itself (in child processes).
    NetworkManager::instance().addCaCertificates(
        QSslCertificate::fromPath(m_servers->authorityPath()));
}

void tst_FieldNetworks::cleanupTestCase()
{
    m_servers.reset();
    m_upstream.reset();
}

void tst_FieldNetworks::init()
{
    QFETCH_GLOBAL(NetworkManager::Backend, backend);
    NetworkManager::instance().setBackend(backend);
    unsetAll();
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    useServer(*m_upstream);
    NetworkManager::instance().setTimeout(kExchangeTimeoutMs);
    // nginx and squid close the connections they serve after each reply (but
    // on nginx's keep-alive front), so no test inherits another's.
    m_upstream->reset();
    m_upstream->on("GET", QLatin1String(kCheckPath), ScriptedReply::json(kChecked));
    m_proxyLinesBefore = m_servers->proxyLog().size();
}

void tst_FieldNetworks::cleanup()
{
    unsetAll();
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

// Which proxy a request takes, from the environment or the application, and
// what squid makes of the credentials it brings. The host backend.test is
// known to squid alone: a request that went direct cannot find it.
void tst_FieldNetworks::proxyRoute_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<Configured>("configured");
    QTest::addColumn<QString>("url");
    QTest::addColumn<VHError::Kind>("kind");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QStringList>("proxyLines");

    using K = VHError::Kind;
    const QString http = QStringLiteral("http://backend.test:{plain}/v1/field/check");
    const QString https = QStringLiteral("https://backend.test:{tls}/v1/field/check");
    const QString proxied = QStringLiteral("TCP_MISS/200 GET ") + http + QStringLiteral(" -");
    const QString tunnel = QStringLiteral("TCP_TUNNEL/200 CONNECT backend.test:{tls} -");
    const QString account = QStringLiteral("{user}:{password}@127.0.0.1:{guardedPort}");
    const QStringList none;
    const auto ok = QNetworkReply::NoError;
    const auto unresolved = QNetworkReply::HostNotFoundError;
    const auto wantsCredentials = QNetworkReply::ProxyAuthenticationRequiredError;
    const Configured env = Configured::Nothing;

    // The environment: the scheme's own variable, then all_proxy. Which
    // variable wins is tst_proxypolicy's; these rows check that both
    // transports take the route the policy names, through a real proxy.
    QTest::newRow("https_proxy for https") << QStringList{"https_proxy={open}"} << env << https
                                           << K::None << ok << QStringList{tunnel};
    QTest::newRow("https_proxy is not for http") << QStringList{"https_proxy={open}"} << env << http
                                                 << K::HostNotFound << unresolved << none;
    QTest::newRow("http_proxy for http")
        << QStringList{"http_proxy={open}"} << env << http << K::None << ok << QStringList{proxied};
    QTest::newRow("http_proxy is not for https") << QStringList{"http_proxy={open}"} << env << https
                                                 << K::HostNotFound << unresolved << none;
    QTest::newRow("all_proxy for https")
        << QStringList{"all_proxy={open}"} << env << https << K::None << ok << QStringList{tunnel};
    QTest::newRow("HTTP_PROXY is ignored")
        << QStringList{"HTTP_PROXY={open}"} << env << http << K::HostNotFound << unresolved << none;
    QTest::newRow("proxy named without a scheme")
        << QStringList{"http_proxy=127.0.0.1:{openPort}"} << env << http << K::None << ok
        << QStringList{proxied};

    // Hosts the environment sends direct.
    QTest::newRow("no_proxy names the host")
        << QStringList{"http_proxy={open}", "no_proxy=backend.test"} << env << http
        << K::HostNotFound << unresolved << none;
    QTest::newRow("no_proxy domain with a dot")
        << QStringList{"http_proxy={open}", "no_proxy=.test"} << env << http << K::HostNotFound
        << unresolved << none;
    QTest::newRow("no_proxy before NO_PROXY")
        << QStringList{"http_proxy={open}", "no_proxy=vh.example.com", "NO_PROXY=backend.test"}
        << env << http << K::None << ok << QStringList{proxied};

    // The application's own choice wins over the environment.
    QTest::newRow("application proxy over https_proxy")
        << QStringList{"https_proxy={closed}"} << Configured::OpenProxy << https << K::None << ok
        << QStringList{tunnel};
    QTest::newRow("application proxy over no_proxy")
        << QStringList{"no_proxy=*"} << Configured::OpenProxy << http << K::None << ok
        << QStringList{proxied};
    QTest::newRow("application's NoProxy over http_proxy")
        << QStringList{"http_proxy={open}"} << Configured::NoProxy << http << K::HostNotFound
        << unresolved << none;
    QTest::newRow("application proxy factory over http_proxy")
        << QStringList{"http_proxy={closed}"} << Configured::OpenProxyFactory << http << K::None
        << ok << QStringList{proxied};

    // Loopback never goes through a proxy, whoever names one (the proxy
    // here has nothing listening, so using it would fail).
    QTest::newRow("127.0.0.1 beside an application proxy")
        << QStringList() << Configured::ClosedProxy
        << QStringLiteral("http://127.0.0.1:{plain}/v1/field/check") << K::None << ok << none;
    QTest::newRow("localhost beside http_proxy")
        << QStringList{"http_proxy={closed}"} << env
        << QStringLiteral("http://localhost:{plain}/v1/field/check") << K::None << ok << none;
    QTest::newRow("https to 127.0.0.1 beside https_proxy")
        << QStringList{"https_proxy={closed}"} << env
        << QStringLiteral("https://127.0.0.1:{tls}/v1/field/check") << K::None << ok << none;

    // squid's guarded port wants the proxy account.
    const QString denied = QStringLiteral("TCP_DENIED/407 GET ") + http;
    const QString tunnelDenied = QStringLiteral("TCP_DENIED/407 CONNECT backend.test:{tls}");
    QTest::newRow("407 without credentials")
        << QStringList{"http_proxy={guarded}"} << env << http << K::ProxyAuthentication
        << wantsCredentials << QStringList{denied + " -"};
    QTest::newRow("407 for a tunnel without credentials")
        << QStringList{"https_proxy={guarded}"} << env << https << K::ProxyAuthentication
        << wantsCredentials << QStringList{tunnelDenied + " -"};
    QTest::newRow("credentials in http_proxy")
        << QStringList{"http_proxy=http://" + account} << env << http << K::None << ok
        << QStringList{"TCP_MISS/200 GET " + http + " {user}"};
    QTest::newRow("credentials in https_proxy for a tunnel")
        << QStringList{"https_proxy=http://" + account} << env << https << K::None << ok
        << QStringList{"TCP_TUNNEL/200 CONNECT backend.test:{tls} {user}"};
    QTest::newRow("wrong password in http_proxy")
        << QStringList{"http_proxy=http://{user}:wrong@127.0.0.1:{guardedPort}"} << env << http
        << K::ProxyAuthentication << wantsCredentials << QStringList{denied + " {user}"};
    QTest::newRow("credentials of the application proxy")
        << QStringList() << Configured::GuardedAccount << http << K::None << ok
        << QStringList{"TCP_MISS/200 GET " + http + " {user}"};
    QTest::newRow("credentials of the application proxy for a tunnel")
        << QStringList() << Configured::GuardedAccount << https << K::None << ok
        << QStringList{"TCP_TUNNEL/200 CONNECT backend.test:{tls} {user}"};
    QTest::newRow("wrong password of the application proxy")
        << QStringList() << Configured::GuardedWrongPassword << http << K::ProxyAuthentication
        << wantsCredentials << QStringList{denied + " {user}"};
}

void tst_FieldNetworks::proxyRoute()
{
    QFETCH(QStringList, environment);
    QFETCH(Configured, configured);
    QFETCH(QString, url);
    QFETCH(VHError::Kind, kind);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QStringList, proxyLines);
    QFETCH_GLOBAL(NetworkManager::Backend, backend);

    // Qt's backend keeps the tunnels it opened through a proxy for the next
    // request, which then asks the proxy nothing: each row starts without
    // them. libcurl's would have to read all the authorities again for the
    // next TLS connection (a tenth of a second, seconds under
    // AddressSanitizer with its full unwinder).
    if (backend == NetworkManager::Backend::Qt)
        NetworkManager::instance().closeConnections();
    for (const QString &assignment : environment) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        qputenv(qPrintable(assignment.left(equals)), expand(assignment.mid(equals + 1)).toUtf8());
    }
    configure(configured);
    url = expand(url);

    const Outcome outcome = fetch(url);
    QCOMPARE(outcome.failure.kind, kind);
    QCOMPARE(outcome.error, error);
    QCOMPARE(m_upstream->requestCount(), kind == VHError::Kind::None ? 1 : 0);
    if (kind == VHError::Kind::None) {
        QCOMPARE(outcome.status, 200);
        QCOMPARE(m_upstream->lastRequest().path, QLatin1String(kCheckPath));
        // The proxy's credentials are the proxy's: none reach the server.
        QVERIFY(!m_upstream->lastRequest().headers.contains("proxy-authorization"));
    } else {
        QCOMPARE(outcome.failure.url, url);
        for (const QString &field : {outcome.failure.url, outcome.failure.detail}) {
            QVERIFY2(!field.contains(FieldServers::proxyPassword()), qPrintable(field));
            QVERIFY2(!field.contains(expand(QStringLiteral("{password}"))), qPrintable(field));
        }
    }

    // squid writes a tunnel's line once nginx has closed the connection.
    for (QString &line : proxyLines)
        line = expand(line);
    // Qt's proxy socket asks for a tunnel without credentials first and
    // answers squid's challenge; plain requests, and libcurl's, send them
    // with the first request.
    const bool bringsCredentials = configured == Configured::GuardedAccount ||
                                   configured == Configured::GuardedWrongPassword ||
                                   environment.join(QString()).contains(QLatin1Char('@'));
    const QUrl target(url);
    if (bringsCredentials && backend == NetworkManager::Backend::Qt &&
        target.scheme() == QLatin1String("https"))
        proxyLines.prepend(
            QStringLiteral("TCP_DENIED/407 CONNECT %1:%2 -").arg(target.host()).arg(target.port()));
    const QStringList lines = proxyLinesOnceWritten(proxyLines);
    QCOMPARE(lines, proxyLines);
}

// Authorities added to the system's: in code, or named by the environment
// when the transport starts, in the forms tst_platform's table does not
// cover, against nginx. Each case runs in a process of its own.
void tst_FieldNetworks::trustAddedAuthorities_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("addInCode");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<VHError::Kind>("kind");
    QTest::addColumn<QString>("detail");

    using K = VHError::Kind;
    const QString unknown =
        QStringLiteral("the certificate of 127.0.0.1 is signed by an unknown authority");
    QTest::newRow("nothing added") << QString() << QString() << false << false << K::Tls << unknown;
    QTest::newRow("SSL_CERT_FILE, ours last in a bundle")
        << "SSL_CERT_FILE"
        << "{bundle}" << false << false << K::None << QString();
    QTest::newRow("SSL_CERT_FILE naming no file")
        << "SSL_CERT_FILE"
        << "{run}/missing.pem" << false << false << K::Tls << unknown;
    QTest::newRow("SSL_CERT_FILE beside addCaCertificates")
        << "SSL_CERT_FILE"
        << "{other}" << true << false << K::None << QString();
    QTest::newRow("SSL_CERT_DIR, ours in the second directory")
        << "SSL_CERT_DIR"
        << "{run}/empty-authorities:{run}/authorities" << false << false << K::None << QString();
    QTest::newRow("expired certificate from a trusted authority")
        << QString() << QString() << true << true << K::Tls
        << QStringLiteral("the certificate of 127.0.0.1 has expired");
}

void tst_FieldNetworks::trustAddedAuthorities()
{
    QFETCH_GLOBAL(NetworkManager::Backend, backend);
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(bool, addInCode);
    QFETCH(bool, expired);
    QFETCH(VHError::Kind, kind);
    QFETCH(QString, detail);

    // A bundle whose first authority is another one; a directory of PEM
    // files without the hashed names OpenSSL's own directories have.
    const QString run = m_servers->runDir();
    const QByteArray ours = [&] {
        QFile file(m_servers->authorityPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!ours.isEmpty());
    QFile other(TestServer::caCertificatePath());
    QVERIFY(other.open(QIODevice::ReadOnly));
    QFile bundle(run + "/bundle.pem");
    QVERIFY(bundle.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bundle.write(other.readAll() + '\n' + ours);
    bundle.close();
    QVERIFY(QDir().mkpath(run + "/empty-authorities"));
    QVERIFY(QDir().mkpath(run + "/authorities"));
    QFile::remove(run + "/authorities/site-office.pem");
    QVERIFY(QFile::copy(m_servers->authorityPath(), run + "/authorities/site-office.pem"));

    QProcessEnvironment environment = childEnvironment(backend);
    if (!variable.isEmpty()) {
        value.replace("{bundle}", bundle.fileName());
        value.replace("{other}", TestServer::caCertificatePath());
        value.replace("{run}", run);
        environment.insert(variable, value);
    }
    const int port = expired ? m_servers->expiredTlsPort() : m_servers->tlsPort();
    QStringList arguments{
        "--fetch",
        QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(kCheckPath))};
    if (addInCode)
        arguments << "--add-authority" << m_servers->authorityPath();

    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY2(child.waitForFinished(60000), "the child process did not finish in a minute");
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             errors.constData());
    const QJsonObject outcome = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
    QCOMPARE(outcome.value("kind").toString(), VHError::kindName(kind));
    QCOMPARE(outcome.value("status").toInt(), kind == VHError::Kind::None ? 200 : 0);
    QCOMPARE(outcome.value("detail").toString(), detail);
    QCOMPARE(m_upstream->requestCount(), kind == VHError::Kind::None ? 1 : 0);
}

// nginx refuses a model file over its body limit before the backend sees it.
void tst_FieldNetworks::uploadLimit_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<VHError::Kind>("kind");
    QTest::addColumn<int>("httpStatus");

    const int limit = FieldServers::bodyLimitBytes();
    QTest::newRow("under the limit") << limit / 4 << false << VHError::Kind::None << 0;
    QTest::newRow("over the limit") << 4 * limit << false << VHError::Kind::Http << 413;
    // Still sending when the refusal arrives.
    QTest::newRow("far over the limit") << 128 * limit << false << VHError::Kind::Http << 413;
    QTest::newRow("far over the limit, through a proxy tunnel")
        << 128 * limit << true << VHError::Kind::Http << 413;
}

void tst_FieldNetworks::uploadLimit()
{
    QFETCH(int, bytes);
    QFETCH(bool, throughProxy);
    QFETCH(VHError::Kind, kind);
    QFETCH(int, httpStatus);

    const QString path = apiPath(QStringLiteral("model-service/models/dng"));
    m_upstream->on("POST", path, ScriptedReply::json(QJsonObject{{"id", "m1"}}));
    if (throughProxy)
        configure(Configured::OpenProxy);
    VHBaseApi::GetInstance().setIp(
        QStringLiteral("https://%1:%2")
            .arg(throughProxy ? FieldServers::backendName() : QStringLiteral("127.0.0.1"))
            .arg(m_servers->tlsPort()));
    QTemporaryFile file;
    QVERIFY(file.open());
    QVERIFY(file.write(QByteArray(bytes, 'd')) == bytes);
    file.flush();

    VHUploadDNG upload;
    upload.filePath = file.fileName();
    upload.projectId = QStringLiteral("p1");
    upload.name = QStringLiteral("Block A");
    QCOMPARE(VHPrimaryData::instance()->uploadModelDNG(upload), kind == VHError::Kind::None);
    const VHError error = VHPrimaryData::instance()->lastError();
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.httpStatus, httpStatus);
    if (kind == VHError::Kind::None) {
        QCOMPARE(m_upstream->requestCount(), 1);
        QCOMPARE(m_upstream->lastRequest().formFields.value("file").size(), bytes);
    } else {
        QCOMPARE(error.method, QStringLiteral("POST"));
        QCOMPARE(m_upstream->requestCount(), 0);
    }
}

// nginx answers for a backend that is not running.
void tst_FieldNetworks::upstreamGone()
{
    const QString root = QStringLiteral("https://127.0.0.1:%1").arg(m_servers->goneUpstreamPort());
    VHBaseApi::GetInstance().setIp(root);
    QList<VHProject> projects;
    QVERIFY(!VHPrimaryData::instance()->getProjects(projects));
    const VHError error = VHPrimaryData::instance()->lastError();
    QCOMPARE(error.kind, VHError::Kind::Http);
    QCOMPARE(error.httpStatus, 502);
    QCOMPARE(error.method, QStringLiteral("GET"));
    QCOMPARE(error.url, root + apiPath(QStringLiteral("account-service/projects?expand=true")));
}

// nginx closes a connection after a few requests; the next request opens
// another, directly or through a new tunnel.
void tst_FieldNetworks::connectionsEndAfterTheirRequests_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::newRow("direct") << false;
    QTest::newRow("through a proxy tunnel") << true;
}

void tst_FieldNetworks::connectionsEndAfterTheirRequests()
{
    QFETCH(bool, throughProxy);

    // The last connection ends too, and with it the last tunnel.
    const int perConnection = FieldServers::requestsPerConnection();
    const int connections = 5;
    const int requests = connections * perConnection;
    const int port = m_servers->keepAlivePort();
    if (throughProxy)
        configure(Configured::OpenProxy);
    const QString url =
        QStringLiteral("https://%1:%2%3")
            .arg(throughProxy ? FieldServers::backendName() : QStringLiteral("127.0.0.1"))
            .arg(port)
            .arg(QLatin1String(kCheckPath));
    const int webLinesBefore = m_servers->webLog(port).size();
    for (int i = 0; i < requests; ++i) {
        const Outcome outcome = fetch(url);
        QVERIFY2(
            outcome.failure.isNone(),
            qPrintable(QStringLiteral("request %1: %2").arg(i + 1).arg(outcome.failure.detail)));
    }
    QCOMPARE(m_upstream->requestCount(), requests);

    // "<connection> <request on it> <status> <method> <path>": each
    // connection carried as many requests as nginx allows.
    const QDeadlineTimer deadline(3000);
    while (m_servers->webLog(port).size() - webLinesBefore < requests && !deadline.hasExpired())
        QTest::qWait(20);
    const QStringList lines = m_servers->webLog(port).mid(webLinesBefore);
    QCOMPARE(lines.size(), requests);
    QStringList seen;
    QStringList expected;
    QSet<QString> connectionIds;
    for (int i = 0; i < requests; ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 5);
        connectionIds.insert(fields[0]);
        seen.append(fields.mid(1).join(QLatin1Char(' ')));
        expected.append(QStringLiteral("%1 200 GET %2").arg(i % perConnection + 1).arg(kCheckPath));
    }
    QCOMPARE(seen, expected);
    QCOMPARE(connectionIds.size(), connections);

    if (throughProxy) {
        QStringList tunnels;
        for (int i = 0; i < connections; ++i)
            tunnels.append(QStringLiteral("TCP_TUNNEL/200 CONNECT %1:%2 -")
                               .arg(FieldServers::backendName())
                               .arg(port));
        QCOMPARE(proxyLinesOnceWritten(tunnels), tunnels);
    }
}

// The command-line client reaches nginx once told to trust its authority.
void tst_FieldNetworks::commandLineTrustsItsAuthority_data()
{
    QTest::addColumn<bool>("cacert");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("with --cacert")
        << true << 0
        << QByteArray(R"({"count":2,"items":[{"code":"+86"},{"code":"+852"}],"page":1,)"
                      R"("pageSize":2})");
    QTest::newRow("without")
        << false << 3
        << QByteArray(R"({"error":{"httpStatus":0,"kind":"tls","message":"cannot read the country )"
                      R"(codes: the certificate of )"
                      R"(127.0.0.1 is signed by an unknown authority: trust it with --cacert )"
                      R"(FILE","serverCode":0}})");
}

void tst_FieldNetworks::commandLineTrustsItsAuthority()
{
    QFETCH_GLOBAL(NetworkManager::Backend, backend);
    QFETCH(bool, cacert);
    QFETCH(int, status);
    QFETCH(QByteArray, output);

    m_upstream->on("GET", apiPath(QStringLiteral("account-service/system/profile/countryCodes")),
                   ScriptedReply::json(QJsonObject{{"countryCodes", QJsonArray{"+86", "+852"}}}));
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcessEnvironment environment = childEnvironment(backend);
    environment.remove("VHPD_SERVER");
    environment.insert("VHPD_CONFIG_DIR", config.path());
    QStringList arguments{"--server",
                          QStringLiteral("https://127.0.0.1:%1").arg(m_servers->tlsPort())};
    if (cacert)
        arguments << "--cacert" << m_servers->authorityPath();
    arguments << "countries"
              << "--json";

    QProcess vhpd;
    vhpd.setProcessEnvironment(environment);
    vhpd.start(QStringLiteral(VHPD_BINARY), arguments);
    QVERIFY2(vhpd.waitForFinished(60000), "vhpd did not finish in a minute");
    const QByteArray errors = vhpd.readAllStandardError();
    QVERIFY2(vhpd.exitStatus() == QProcess::NormalExit, errors.constData());
    const QJsonDocument printed = QJsonDocument::fromJson(vhpd.readAllStandardOutput());
    QCOMPARE(printed.toJson(QJsonDocument::Compact), output);
    QVERIFY2(vhpd.exitCode() == status, errors.constData());
    QCOMPARE(m_upstream->requestCount(), cacert ? 1 : 0);
}

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--prepare-servers") == 0) {
        // The CTest fixture before the program: the packages are there and
        // nothing is left of an earlier run.
        const QString missing = FieldServers::missingPackages();
        if (!missing.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(missing));
            return 1;
        }
        const QStringList killed = FieldServers::clearRunDirectory(VHPD_FIELD_RUN_DIR);
        for (const QString &line : killed)
            std::printf("%s\n", qPrintable(line));
        return 0;
    }
    if (argc == 2 && qstrcmp(argv[1], "--stop-servers") == 0) {
        // The CTest fixture after it: nothing outlives the tests.
        const QStringList killed = FieldServers::stopLeftovers(VHPD_FIELD_RUN_DIR);
        for (const QString &line : killed)
            std::printf("%s\n", qPrintable(line));
        return 0;
    }
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--fetch")))
        return fetchInChild(app.arguments());
    // The proxies and authorities are what each test sets, nothing else.
    unsetAll();
    tst_FieldNetworks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fieldnetworks.moc"
