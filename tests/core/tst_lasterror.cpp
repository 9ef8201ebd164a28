#include "facadeprobe.h"
#include "networknamespace.h"
#include "platformlimits.h"
#include "testserver.h"

#include "VHPlatform.h"
#include "VHPrimaryData.h"
#include "core/platform/exchangefailure.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QtTest>

Q_DECLARE_METATYPE(VHError::Kind)

namespace QTest {
template<> char *toString(const VHError::Kind &kind)
{
    return qstrdup(qPrintable(VHError::kindName(kind)));
}
template<> char *toString(const VHError &error)
{
    QString text;
    QDebug(&text) << error;
    return qstrdup(qPrintable(text));
}
} // namespace QTest

namespace {

const char *const kToken = "secret-token-0451";
const char *const kProxyPassword = "proxy-secret-7788";

// A loopback port on which nothing listens.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

QString projectsPath()
{
    return apiPath(QStringLiteral("account-service/projects"));
}

const QByteArray kProxyWantsCredentials = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                          "Proxy-Authenticate: Basic realm=\"site office\"\r\n"
                                          "Content-Length: 0\r\n\r\n";

} // namespace

// Each way an exchange can fail, provoked for real, read back through
// VHPrimaryData::lastError().
class tst_LastError : public QObject
{
    Q_OBJECT
public:
    explicit tst_LastError(bool isolated)
        : m_isolated(isolated)
    {}

    enum class Fault {
        ConnectionRefused,
        HostNotFound,
        TimedOut,
        UnknownAuthority,
        ProxyUnreachable,
        ProxyWantsCredentials,
        ProxyWantsCredentialsForTunnel,
        TooLarge,
        ServerRefuses,
        NotJson,
        ArrayForObject,
        ConnectionReset,
    };
    Q_ENUM(Fault)

private slots:
    // The network stack's own words may quote a URL; its user information is
    // cut out and nothing else.
    void transportWordsLoseUserInfo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no URL") << "Connection refused"
                                << "Connection refused";
        QTest::newRow("user and password")
            << "Error transferring http://site:s3cret@proxy.example:3128/v1/x - server replied"
            << "Error transferring http://proxy.example:3128/v1/x - server replied";
        QTest::newRow("user alone, URL at the end") << "via socks5h://ann@gate"
                                                    << "via socks5h://gate";
        QTest::newRow("two URLs") << "https://a:1@x/ and http://b:2@y/"
                                  << "https://x/ and http://y/";
        QTest::newRow("@ in the path is not user information")
            << "https://vh.example.com/users/@me"
            << "https://vh.example.com/users/@me";
        QTest::newRow("@ after a space is not either") << "http://host said hi@there"
                                                       << "http://host said hi@there";
    }

    void transportWordsLoseUserInfo()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withoutUserInfo(text), expected);
    }

    void init();
    void cleanup();
    void failureKinds_data();
    void failureKinds();
    void certificateForAnotherName();
    void firstFailureOfAnOperationCounts();
    void answersFromTheCachesKeepTheError();
    void uploadReportsProgressAndRefusal();

private:
    bool m_isolated;
};

void tst_LastError::init()
{
    NetworkManager::instance().closeConnections();
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void tst_LastError::cleanup()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    NetworkManager::instance().closeConnections();
}

void tst_LastError::failureKinds_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<VHError::Kind>("kind");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("serverCode");
    QTest::addColumn<QString>("serverMessage");
    QTest::addColumn<QString>("detailHolds");

    using K = VHError::Kind;
    QTest::newRow("nothing listens") << Fault::ConnectionRefused << false << K::ConnectionRefused
                                     << 0 << 0 << QString() << QString();
    QTest::newRow("unknown host") << Fault::HostNotFound << false << K::HostNotFound << 0 << 0
                                  << QString() << QString();
    QTest::newRow("no answer in time")
        << Fault::TimedOut << false << K::TimedOut << 0 << 0 << QString() << QString();
    QTest::newRow("certificate from an unknown authority")
        << Fault::UnknownAuthority << false << K::Tls << 0 << 0 << QString()
        << QStringLiteral("the certificate of 127.0.0.1 is signed by an unknown authority");
    QTest::newRow("proxy unreachable")
        << Fault::ProxyUnreachable << false << K::Proxy << 0 << 0 << QString() << QString();
    QTest::newRow("proxy asks for credentials")
        << Fault::ProxyWantsCredentials << false << K::ProxyAuthentication << 407 << 0 << QString()
        << QString();
    QTest::newRow("proxy asks for credentials to open a tunnel")
        << Fault::ProxyWantsCredentialsForTunnel << false << K::ProxyAuthentication << 0 << 0
        << QString() << QString();
    QTest::newRow("413 without a body")
        << Fault::TooLarge << false << K::Http << 413 << 0 << QString() << QString();
    QTest::newRow("400 with the server's code and message")
        << Fault::ServerRefuses << false << K::Server << 400 << 40000
        << QStringLiteral("\"abc\" is not a tag of the project") << QString();
    QTest::newRow("200 that is not JSON") << Fault::NotJson << true << K::BadReply << 200 << 0
                                          << QString() << QStringLiteral("not JSON");
    QTest::newRow("200 with an array for an object")
        << Fault::ArrayForObject << true << K::BadReply << 200 << 0 << QString()
        << QStringLiteral("array where an object was expected");
    QTest::newRow("connection reset")
        << Fault::ConnectionReset << false << K::Network << 0 << 0 << QString() << QString();
}

void tst_LastError::failureKinds()
{
    QFETCH(Fault, fault);
    QFETCH(bool, succeeds);
    QFETCH(VHError::Kind, kind);
    QFETCH(int, httpStatus);
    QFETCH(int, serverCode);
    QFETCH(QString, serverMessage);
    QFETCH(QString, detailHolds);

    if (fault == Fault::HostNotFound && !m_isolated)
        QSKIP("needs a network namespace of its own, so that no name server is asked");

    TestServer server;
    std::unique_ptr<TestServer> secure;
    RawPeer proxyPeer(kProxyWantsCredentials, false);
    RawPeer resetPeer(QByteArray(), true);
    useServer(server);
    NetworkManager::instance().setAuthToken(QLatin1String(kToken));

    // The operation: an object read for the wrong-shape reply, the project
    // list for everything else.
    QString path = projectsPath();
    const bool readsObject = fault == Fault::ArrayForObject;
    if (readsObject)
        path = apiPath(QStringLiteral("account-service/users/u7"));
    QString root = server.address();
    switch (fault) {
    case Fault::ConnectionRefused:
        root = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        break;
    case Fault::HostNotFound:
        root = QStringLiteral("http://vh-server.invalid");
        break;
    case Fault::TimedOut:
        NetworkManager::instance().setTimeout(300);
        server.on("GET", path, [](const RecordedRequest &) {
            ScriptedReply reply = ScriptedReply::json(QJsonArray());
            reply.delayMs = 1500;
            return reply;
        });
        break;
    case Fault::UnknownAuthority:
        SKIP_TLS_UNDER_WINE();
        secure = std::make_unique<TestServer>(TestServer::Scheme::Https);
        root = secure->address();
        break;
    case Fault::ProxyUnreachable:
        // Qt never sends loopback traffic through a proxy; a name reaches it.
        root = QStringLiteral("http://vh-server.test");
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closedPort(),
                          QStringLiteral("site"), QLatin1String(kProxyPassword)));
        break;
    case Fault::ProxyWantsCredentials:
    case Fault::ProxyWantsCredentialsForTunnel:
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                          quint16(QUrl(proxyPeer.address()).port())));
        root = QStringLiteral("%1://vh-server.test")
                   .arg(fault == Fault::ProxyWantsCredentials ? "http" : "https");
        break;
    case Fault::TooLarge:
        server.on("GET", path, ScriptedReply::text(QByteArray(), 413));
        break;
    case Fault::ServerRefuses:
        server.on(
            "GET", path,
            ScriptedReply::json(
                QJsonObject{{"code", 40000},
                            {"message", QStringLiteral("\"abc\" is not a tag of the project")}},
                400));
        break;
    case Fault::NotJson:
        server.on("GET", path, ScriptedReply::text("<html>gateway</html>"));
        break;
    case Fault::ArrayForObject:
        server.on("GET", path, ScriptedReply::json(QJsonArray{QJsonObject{{"_id", "u7"}}}));
        break;
    case Fault::ConnectionReset:
        // Qt switches a socket's notifications off while it reads and back
        // on after; Wine drops a reset that arrives in between, where
        // Windows reports it when they are switched on again.
        if (runningUnderWine() &&
            NetworkManager::instance().backend() == NetworkManager::Backend::Qt)
            QSKIP("Wine loses the close of a reset connection that arrives while Qt has the "
                  "socket's notifications off (WSAAsyncSelect), so Qt waits for the time-out");
        root = resetPeer.address();
        break;
    }
    VHBaseApi::GetInstance().setIp(root);

    bool ok = false;
    if (readsObject) {
        VHUser user;
        ok = VHPrimaryData::instance()->getUser(QStringLiteral("u7"), user, true);
    } else {
        QList<VHProject> projects;
        ok = VHPrimaryData::instance()->getProjects(projects);
    }
    const VHError error = VHPrimaryData::instance()->lastError();

    QCOMPARE(ok, succeeds);
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.httpStatus, httpStatus);
    QCOMPARE(error.serverCode, serverCode);
    QCOMPARE(error.serverMessage, serverMessage);
    QCOMPARE(error.method, QStringLiteral("GET"));
    QCOMPARE(error.url, root + path + (readsObject ? "" : "?expand=true"));
    if (!detailHolds.isEmpty())
        QVERIFY2(error.detail.contains(detailHolds), qPrintable(error.detail));
    else
        QVERIFY2(!error.detail.isEmpty(), "the transport's words are kept");
    // Nothing secret travels with the cause.
    for (const QString &field : {error.url, error.detail, error.serverMessage}) {
        QVERIFY2(!field.contains(QLatin1String(kToken)), qPrintable(field));
        QVERIFY2(!field.contains(QLatin1String(kProxyPassword)), qPrintable(field));
    }
}

void tst_LastError::certificateForAnotherName()
{
    SKIP_TLS_UNDER_WINE();
    TestServer secure(TestServer::Scheme::HttpsForAnotherName);
    useServer(secure);
    // Trusted, but issued for vh.example.com alone.
    NetworkManager::instance().addCaCertificates(
        QSslCertificate::fromPath(TestServer::otherNameCertificatePath()));

    QList<VHProject> projects;
    QVERIFY(!VHPrimaryData::instance()->getProjects(projects));
    const VHError error = VHPrimaryData::instance()->lastError();
    QCOMPARE(error.kind, VHError::Kind::Tls);
    QCOMPARE(error.detail,
             QStringLiteral("the certificate of 127.0.0.1 is issued for another name"));
}

// An operation of several exchanges reports the first that failed, and the
// next operation that talks to the server starts afresh.
void tst_LastError::firstFailureOfAnOperationCounts()
{
    TestServer server;
    useServer(server);
    const QString models = apiPath(QStringLiteral("model-service/projects/p1/models"));
    server.once("GET", models, ScriptedReply::json(QJsonArray()));
    server.once("GET", models, ScriptedReply::text(QByteArray(), 500));
    server.once("GET", models, ScriptedReply::text(QByteArray(), 503));

    QStringList ids;
    for (int i = 0; i < 100; ++i)
        ids.append(QStringLiteral("m%1").arg(i));
    QList<VHModel> found;
    QVERIFY(!VHPrimaryData::instance()->getModelsByIds(ids, found));
    QCOMPARE(VHPrimaryData::instance()->lastError().kind, VHError::Kind::Http);
    QCOMPARE(VHPrimaryData::instance()->lastError().httpStatus, 500);

    server.on("GET", projectsPath(), ScriptedReply::json(QJsonArray()));
    QList<VHProject> projects;
    QVERIFY(VHPrimaryData::instance()->getProjects(projects));
    QCOMPARE(VHPrimaryData::instance()->lastError(), VHError());
}

void tst_LastError::answersFromTheCachesKeepTheError()
{
    TestServer server;
    useServer(server);
    server.on("GET", projectsPath(), ScriptedReply::text(QByteArray(), 502));
    QList<VHProject> projects;
    QVERIFY(!VHPrimaryData::instance()->getProjects(projects));
    const VHError failure = VHPrimaryData::instance()->lastError();
    QCOMPARE(failure.httpStatus, 502);

    VHUser member;
    member.id = QStringLiteral("u9");
    CoreProbe::projectMembers() = {member};
    VHUser user;
    QVERIFY(VHPrimaryData::instance()->getUser(QStringLiteral("u9"), user, false));
    QCOMPARE(VHPrimaryData::instance()->lastError(), failure);
    QCOMPARE(server.requestCount(), 1);
    CoreProbe::projectMembers().clear();
}

void tst_LastError::uploadReportsProgressAndRefusal()
{
    TestServer server;
    useServer(server);
    server.on("POST", apiPath(QStringLiteral("model-service/models/dng")),
              ScriptedReply::text(QByteArray(), 413));
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(QByteArray(256 * 1024, 'd'));
    file.flush();

    QSignalSpy progress(&NetworkManager::instance(), &NetworkManager::uploadProgress);
    VHUploadDNG upload;
    upload.filePath = file.fileName();
    upload.projectId = QStringLiteral("p1");
    QVERIFY(!VHPrimaryData::instance()->uploadModelDNG(upload));

    const VHError error = VHPrimaryData::instance()->lastError();
    QCOMPARE(error.kind, VHError::Kind::Http);
    QCOMPARE(error.httpStatus, 413);
    QCOMPARE(error.method, QStringLiteral("POST"));
    QVERIFY(!progress.isEmpty());
    const QList<QVariant> last = progress.last();
    QCOMPARE(last.at(0).toLongLong(), last.at(1).toLongLong());
    QVERIFY(last.at(1).toLongLong() >= file.size());
}

int main(int argc, char *argv[])
{
    // Before the application's threads exist.
    const bool isolated = isolateNetwork();
    QCoreApplication app(argc, argv);
    tst_LastError test(isolated);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lasterror.moc"
