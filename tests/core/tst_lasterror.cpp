#include "facadeprobe.h"
#include "facadetest.h"
#include "networknamespace.h"
#include "platformlimits.h"
#include "testserver.h"

#include "VHPlatform.h"
#include "VHPrimaryData.h"
#include "core/platform/exchangefailure.h"

#include <QNetworkProxy>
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
// Nothing listens on port 1 of the loopback address.
const int kClosedPort = 1;
const QString kRefusal = QStringLiteral("\"abc\" is not a tag of the project");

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
class tst_LastError : public FacadeTest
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
        CertificateForAnotherName,
        ProxyUnreachable,
        ProxyWantsCredentials,
        ProxyWantsCredentialsForTunnel,
        Answered, // the server answers with the row's reply
        ArrayForObject,
        ConnectionReset,
    };
    Q_ENUM(Fault)

private slots:
    void init()
    {
        FacadeTest::init();
        NetworkManager::instance().closeConnections();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // The network stack's own words may quote a URL; its user information is
    // cut out and nothing else.
    void transportWordsLoseUserInfo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *text, const char *expected) {
            QTest::newRow(name) << QString(text) << QString(expected);
        };
        row("no URL", "Connection refused", "Connection refused");
        row("user and password",
            "Error transferring http://site:s3cret@proxy.example:3128/v1/x - server replied",
            "Error transferring http://proxy.example:3128/v1/x - server replied");
        row("user alone, URL at the end", "via socks5h://ann@gate", "via socks5h://gate");
        row("two URLs", "https://a:1@x/ and http://b:2@y/", "https://x/ and http://y/");
        row("@ in the path is not user information", "https://vh.example.com/users/@me",
            "https://vh.example.com/users/@me");
        row("@ after a space is not either", "http://host said hi@there",
            "http://host said hi@there");
    }

    void transportWordsLoseUserInfo()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withoutUserInfo(text), expected);
    }

    void failureKinds_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<VHError::Kind>("kind");
        QTest::addColumn<int>("httpStatus");
        // The whole detail for a certificate; a part of it otherwise.
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QByteArray>("reply");
        using K = VHError::Kind;
        const auto row = [](const char *name, Fault fault, K kind, int status = 0,
                            const QString &detail = QString(), const QByteArray &reply = "") {
            QTest::newRow(name) << fault << kind << status << detail << reply;
        };
        row("nothing listens", Fault::ConnectionRefused, K::ConnectionRefused);
        row("unknown host", Fault::HostNotFound, K::HostNotFound);
        row("no answer in time", Fault::TimedOut, K::TimedOut);
        row("certificate from an unknown authority", Fault::UnknownAuthority, K::Tls, 0,
            "the certificate of 127.0.0.1 is signed by an unknown authority");
        // Trusted, but issued for vh.example.com alone.
        row("certificate for another name", Fault::CertificateForAnotherName, K::Tls, 0,
            "the certificate of 127.0.0.1 is issued for another name");
        row("proxy unreachable", Fault::ProxyUnreachable, K::Proxy);
        row("proxy asks for credentials", Fault::ProxyWantsCredentials, K::ProxyAuthentication,
            407);
        row("proxy asks for credentials to open a tunnel", Fault::ProxyWantsCredentialsForTunnel,
            K::ProxyAuthentication);
        row("413 without a body", Fault::Answered, K::Http, 413);
        row("400 with the server's code and message", Fault::Answered, K::Server, 400, "",
            QJsonDocument(QJsonObject{{"code", 40000}, {"message", kRefusal}}).toJson());
        row("200 that is not JSON", Fault::Answered, K::BadReply, 200, "not JSON",
            "<html>gateway</html>");
        row("200 with an array for an object", Fault::ArrayForObject, K::BadReply, 200,
            "array where an object was expected");
        row("connection reset", Fault::ConnectionReset, K::Network);
    }

    void failureKinds()
    {
        QFETCH(Fault, fault);
        QFETCH(VHError::Kind, kind);
        QFETCH(int, httpStatus);
        QFETCH(QString, detail);
        QFETCH(QByteArray, reply);

        if (fault == Fault::HostNotFound && !m_isolated)
            QSKIP("needs a network namespace of its own, so that no name server is asked");

        std::unique_ptr<TestServer> secure;
        RawPeer proxyPeer(kProxyWantsCredentials, false);
        RawPeer resetPeer(QByteArray(), true);
        NetworkManager::instance().setAuthToken(QLatin1String(kToken));

        // The operation: an object read for the wrong-shape reply, the project
        // list for everything else.
        QString path = projectsPath();
        const bool readsObject = fault == Fault::ArrayForObject;
        if (readsObject)
            path = apiPath(QStringLiteral("account-service/users/u7"));
        QString root = m_server.address();
        switch (fault) {
        case Fault::ConnectionRefused:
            root = QStringLiteral("http://127.0.0.1:%1").arg(kClosedPort);
            break;
        case Fault::HostNotFound:
            root = QStringLiteral("http://vh-server.invalid");
            break;
        case Fault::TimedOut:
            NetworkManager::instance().setTimeout(300);
            m_server.on("GET", path, [](const RecordedRequest &) {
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
        case Fault::CertificateForAnotherName:
            SKIP_TLS_UNDER_WINE();
            secure = std::make_unique<TestServer>(TestServer::Scheme::HttpsForAnotherName);
            NetworkManager::instance().addCaCertificates(
                QSslCertificate::fromPath(TestServer::otherNameCertificatePath()));
            root = secure->address();
            break;
        case Fault::ProxyUnreachable:
            // Qt never sends loopback traffic through a proxy; a name reaches it.
            root = QStringLiteral("http://vh-server.test");
            QNetworkProxy::setApplicationProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), kClosedPort,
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
        case Fault::Answered: {
            // The server's refusal comes as JSON; the other answers as plain text.
            ScriptedReply answer = ScriptedReply::text(reply, httpStatus);
            if (kind == VHError::Kind::Server)
                answer.contentType = "application/json";
            m_server.on("GET", path, answer);
            break;
        }
        case Fault::ArrayForObject:
            m_server.on("GET", path, ScriptedReply::json(QJsonArray{QJsonObject{{"_id", "u7"}}}));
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

        // A reply that is not what the operation reads still counts as answered.
        QCOMPARE(ok, kind == VHError::Kind::BadReply);
        QCOMPARE(error.kind, kind);
        QCOMPARE(error.httpStatus, httpStatus);
        const bool refused = kind == VHError::Kind::Server;
        QCOMPARE(error.serverCode, refused ? 40000 : 0);
        QCOMPARE(error.serverMessage, refused ? kRefusal : QString());
        QCOMPARE(error.method, QStringLiteral("GET"));
        QCOMPARE(error.url, root + path + (readsObject ? "" : "?expand=true"));
        if (kind == VHError::Kind::Tls)
            QCOMPARE(error.detail, detail);
        else if (!detail.isEmpty())
            QVERIFY2(error.detail.contains(detail), qPrintable(error.detail));
        else
            QVERIFY2(!error.detail.isEmpty(), "the transport's words are kept");
        // Nothing secret travels with the cause.
        for (const QString &field : {error.url, error.detail, error.serverMessage}) {
            QVERIFY2(!field.contains(QLatin1String(kToken)), qPrintable(field));
            QVERIFY2(!field.contains(QLatin1String(kProxyPassword)), qPrintable(field));
        }
    }

    // An operation of several exchanges reports the first that failed, and the
    // next operation that talks to the server starts afresh.
    void firstFailureOfAnOperationCounts()
    {
        const QString models = apiPath(QStringLiteral("model-service/projects/p1/models"));
        m_server.once("GET", models, ScriptedReply::json(QJsonArray()));
        m_server.once("GET", models, ScriptedReply::text(QByteArray(), 500));
        m_server.once("GET", models, ScriptedReply::text(QByteArray(), 503));

        QStringList ids;
        for (int i = 0; i < 100; ++i)
            ids.append(QStringLiteral("m%1").arg(i));
        QList<VHModel> found;
        QVERIFY(!VHPrimaryData::instance()->getModelsByIds(ids, found));
        QCOMPARE(VHPrimaryData::instance()->lastError().kind, VHError::Kind::Http);
        QCOMPARE(VHPrimaryData::instance()->lastError().httpStatus, 500);

        m_server.on("GET", projectsPath(), ScriptedReply::json(QJsonArray()));
        QList<VHProject> projects;
        QVERIFY(VHPrimaryData::instance()->getProjects(projects));
        QCOMPARE(VHPrimaryData::instance()->lastError(), VHError());
    }

    void answersFromTheCachesKeepTheError()
    {
        m_server.on("GET", projectsPath(), ScriptedReply::text(QByteArray(), 502));
        QList<VHProject> projects;
        QVERIFY(!VHPrimaryData::instance()->getProjects(projects));
        const VHError failure = VHPrimaryData::instance()->lastError();
        QCOMPARE(failure.httpStatus, 502);

        VHUser member;
        member.id = QStringLiteral("u9");
        facadeState().m_projectMembers = {member};
        VHUser user;
        QVERIFY(VHPrimaryData::instance()->getUser(QStringLiteral("u9"), user, false));
        QCOMPARE(VHPrimaryData::instance()->lastError(), failure);
        QCOMPARE(m_server.requestCount(), 1);
    }

private:
    bool m_isolated;
};

int main(int argc, char *argv[])
{
    // Before the application's threads exist.
    const bool isolated = isolateNetwork();
    QCoreApplication app(argc, argv);
    tst_LastError test(isolated);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lasterror.moc"
