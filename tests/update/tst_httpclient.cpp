// The HTTP client against a real HTTP server (Python's http.server) and,
// for relocations and odd answers, the scripted peer.
#include "ScriptedPeer.h"
#include "ServerProcess.h"
#include "update/HttpClient.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace oz;
using namespace oz::test;

namespace {

// The lines the client sends for a GET of path to host.
QString request(const QString& target, const QString& host)
{
    return QStringLiteral(
               "expect GET %1 HTTP/1.0\n"
               "expect Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\n"
               "expect User-Agent: Mozilla/3.0 (compatible)\n"
               "expect Host: %2\n")
        .arg(target, host);
}

QString requestEnd()
{
    return QStringLiteral("expect \n");
}

struct Result
{
    QString error; // "HttpError <status> <reason>", "Error <text>" or empty
    QByteArray body;
    int status = 0;
};

Result fetch(const QString& url, const QString& proxy = QString(),
             const QString& proxyPort = QStringLiteral("80"), int timeoutMs = 60000,
             qint64 sizeLimit = -1)
{
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    HttpClient http;
    http.setUrl(url);
    http.setProxy(proxy);
    http.setProxyPort(proxyPort);
    http.setReceiver(&body);
    http.setTimeout(timeoutMs);
    if (sizeLimit >= 0)
        http.setSizeLimit(sizeLimit);
    Result r;
    try {
        http.get();
    } catch (const HttpError& e) {
        r.error = QStringLiteral("HttpError %1 %2").arg(e.status()).arg(e.reason());
    } catch (const Error& e) {
        r.error = QStringLiteral("Error ") + e.text();
    }
    r.body = body.data();
    r.status = http.statusCode();
    return r;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    ServerProcess server;
    QByteArray big;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("lorkan/vorna05")));
        big = QByteArray(3 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
        QFile f(root.filePath(QStringLiteral("lorkan/vorna05/setupozk.exe")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(big);
        f.close();
        QVERIFY2(server.start(python(), {script(QStringLiteral("http-server.py")), root.path()}),
                 qPrintable(server.error()));
    }

    void realServer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        QTest::newRow("with Content-Length")
            << QStringLiteral("/lorkan/vorna05/setupozk.exe") << QString();
        QTest::newRow("without Content-Length")
            << QStringLiteral("/nolength/lorkan/vorna05/setupozk.exe") << QString();
        QTest::newRow("missing file") << QStringLiteral("/lorkan/vorna05/none.exe")
                                      << QStringLiteral("HttpError 404 File not found");
    }

    void realServer()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        // No scheme, as the update writes its URLs.
        const Result r = fetch(QStringLiteral("127.0.0.1:%1%2").arg(server.port()).arg(path));
        QCOMPARE(r.error, error);
        if (error.isEmpty()) {
            QCOMPARE(r.status, 200);
            QVERIFY(r.body == big);
        }
    }

    void scripted_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("url"); // ${PORT}: the peer's port
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("proxyPort");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("body");

        const QString ok = QStringLiteral("sendraw HTTP/1.0 200 OK\\r\\n\\r\\nversion\n"
                                          "close\n");
        QTest::newRow("request lines")
            << QStringLiteral("accept\n") + request("/lorkan/vorna05/setupozk.ver", "127.0.0.1") +
                   requestEnd() + ok
            << QStringLiteral("127.0.0.1:${PORT}/lorkan/vorna05/setupozk.ver") << QString()
            << QStringLiteral("80") << QString() << QByteArray("version");
        QTest::newRow("user in the URL")
            << QStringLiteral("accept\n") + request("/x", "127.0.0.1") +
                   QStringLiteral("expect Authorization: Basic amFuOnRham5l\n") + requestEnd() + ok
            << QStringLiteral("http://jan:tajne@127.0.0.1:${PORT}/x") << QString()
            << QStringLiteral("80") << QString() << QByteArray("version");
        QTest::newRow("proxy request line")
            << QStringLiteral("accept\n") +
                   request("http://update.example.cz/lorkan/vorna05/setupozk.ver",
                           "update.example.cz") +
                   requestEnd() + ok
            << QStringLiteral("update.example.cz/lorkan/vorna05/setupozk.ver")
            << QStringLiteral("127.0.0.1") << QStringLiteral("${PORT}") << QString()
            << QByteArray("version");
        QTest::newRow("proxy text with its own port, URL with a port")
            << QStringLiteral("accept\n") +
                   request("http://update.example.cz:8080/a", "update.example.cz") + requestEnd() +
                   ok
            << QStringLiteral("update.example.cz:8080/a") << QStringLiteral("127.0.0.1:${PORT}")
            << QStringLiteral("1") << QString() << QByteArray("version");
        QTest::newRow("302 to another path")
            << QStringLiteral("accept\n") + request("/old.ver", "127.0.0.1") + requestEnd() +
                   QStringLiteral("sendraw HTTP/1.1 302 Found\\r\\nLocation: /new/place.ver\\r\\n"
                                  "Content-Length: 5\\r\\n\\r\\nmoved\n"
                                  "expectclose\n"
                                  "accept\n") +
                   request("/new/place.ver", "127.0.0.1") + requestEnd() + ok
            << QStringLiteral("127.0.0.1:${PORT}/old.ver") << QString() << QStringLiteral("80")
            << QString() << QByteArray("version");
        QTest::newRow("200 with a relative Location")
            << QStringLiteral("accept\n") + request("/a/b/old.ver", "127.0.0.1") + requestEnd() +
                   QStringLiteral("sendraw HTTP/1.0 200 OK\\r\\nLocation: other.ver\\r\\n\\r\\n\n"
                                  "expectclose\n"
                                  "accept\n") +
                   request("/a/b/other.ver", "127.0.0.1") + requestEnd() + ok
            << QStringLiteral("127.0.0.1:${PORT}/a/b/old.ver") << QString() << QStringLiteral("80")
            << QString() << QByteArray("version");
        QTest::newRow("404 with a body")
            << QStringLiteral("accept\n") + request("/x", "127.0.0.1") + requestEnd() +
                   QStringLiteral(
                       "sendraw HTTP/1.0 404 Not Found\\r\\nContent-Type: text/html\\r\\n"
                       "\\r\\nfirst part\n"
                       "expectclose\n")
            << QStringLiteral("127.0.0.1:${PORT}/x") << QString() << QStringLiteral("80")
            << QStringLiteral("HttpError 404 Not Found") << QByteArray("first part");
        QTest::newRow("document without a header")
            << QStringLiteral("accept\n") + request("/x", "127.0.0.1") + requestEnd() +
                   QStringLiteral("sendraw <HTML><body>no header</body></HTML>\\r\\n\n"
                                  "close\n")
            << QStringLiteral("127.0.0.1:${PORT}/x") << QString() << QStringLiteral("80")
            << QString() << QByteArray("<HTML><body>no header</body></HTML>\r\n");
        QTest::newRow("over-long header line")
            << QStringLiteral("accept\n") + request("/x", "127.0.0.1") + requestEnd() +
                   QStringLiteral("sendraw HTTP/1.0 200 OK\\r\\nX-Long: ") + QString(9000, u'x') +
                   QStringLiteral("\\r\\n\\r\\n\nexpectclose\n")
            << QStringLiteral("127.0.0.1:${PORT}/x") << QString() << QStringLiteral("80")
            << QStringLiteral("Error HTTP line too long") << QByteArray();
        QString longHeader;
        for (int i = 0; i < 9; ++i)
            longHeader +=
                QStringLiteral("X-Long: ") + QString(8000, u'x') + QStringLiteral("\\r\\n");
        QTest::newRow("header over 64 KiB")
            << QStringLiteral("accept\n") + request("/x", "127.0.0.1") + requestEnd() +
                   QStringLiteral("sendraw HTTP/1.0 200 OK\\r\\n") + longHeader +
                   QStringLiteral("\\r\\nbody\nexpectclose\n")
            << QStringLiteral("127.0.0.1:${PORT}/x") << QString() << QStringLiteral("80")
            << QStringLiteral("Error HTTP header too large") << QByteArray();
        QTest::newRow("Content-Length ends the document")
            << QStringLiteral("accept\n") + request("/x", "127.0.0.1") + requestEnd() +
                   QStringLiteral(
                       "sendraw HTTP/1.0 200 OK\\r\\nContent-Length: 4\\r\\n\\r\\nabcdEXTRA\n"
                       "expectclose\n")
            << QStringLiteral("127.0.0.1:${PORT}/x") << QString() << QStringLiteral("80")
            << QString() << QByteArray("abcd");
        QTest::newRow("connection closed before Content-Length")
            << QStringLiteral("accept\n") + request("/x", "127.0.0.1") + requestEnd() +
                   QStringLiteral(
                       "sendraw HTTP/1.0 200 OK\\r\\nContent-Length: 10\\r\\n\\r\\nabcd\n"
                       "close\n")
            << QStringLiteral("127.0.0.1:${PORT}/x") << QString() << QStringLiteral("80")
            << QStringLiteral("HttpError 404 Connection closed 6 bytes before the end of the "
                              "document")
            << QByteArray("abcd");
        QTest::newRow("no status line")
            << QStringLiteral("accept\n") + request("/x", "127.0.0.1") + requestEnd() +
                   QStringLiteral("sendraw Server: odd\\r\\n\\r\\nbody\n"
                                  "expectclose\n")
            << QStringLiteral("127.0.0.1:${PORT}/x") << QString() << QStringLiteral("80")
            << QStringLiteral("Error Malformed HTTP response: no valid status line")
            << QByteArray();

        QString loop = QStringLiteral("");
        for (int i = 0; i <= HttpClient::maxRelocations; ++i) {
            loop += QStringLiteral("accept\n") +
                    request(QStringLiteral("/loop%1").arg(i), QStringLiteral("127.0.0.1")) +
                    requestEnd() +
                    QStringLiteral("sendraw HTTP/1.0 302 Found\\r\\nLocation: /loop%1\\r\\n\\r\\n\n"
                                   "expectclose\n")
                        .arg(i + 1);
        }
        QTest::newRow("relocation limit")
            << loop << QStringLiteral("127.0.0.1:${PORT}/loop0") << QString()
            << QStringLiteral("80")
            << QStringLiteral("HttpError 302 Too many relocations (more than 10)") << QByteArray();
    }

    void scripted()
    {
        QFETCH(QString, script);
        QFETCH(QString, url);
        QFETCH(QString, proxy);
        QFETCH(QString, proxyPort);
        QFETCH(QString, error);
        QFETCH(QByteArray, body);
        ScriptedPeer peer;
        QVERIFY2(peer.start(script), qPrintable(peer.error()));
        const QString port = QString::number(peer.port());
        const QString portVar = QStringLiteral("${PORT}");
        const Result r =
            fetch(QString(url).replace(portVar, port), QString(proxy).replace(portVar, port),
                  QString(proxyPort).replace(portVar, port));
        QCOMPARE(r.error, error);
        QCOMPARE(r.body, body);
        QCOMPARE(peer.finish(), QString());
    }

    void sizeLimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit"); // -1: the file's size
        QTest::addColumn<QString>("error");
        const QString withLength = QStringLiteral("/lorkan/vorna05/setupozk.exe");
        const QString withoutLength = QStringLiteral("/nolength/lorkan/vorna05/setupozk.exe");
        QTest::newRow("with Content-Length, exactly the limit")
            << withLength << qint64(-1) << QString();
        QTest::newRow("with Content-Length, one byte over")
            << withLength << qint64(3 * 1024 * 1024 - 1)
            << QStringLiteral("Error Download larger than the limit of 3145727 bytes");
        QTest::newRow("without Content-Length, one byte over")
            << withoutLength << qint64(3 * 1024 * 1024 - 1)
            << QStringLiteral("Error Download larger than the limit of 3145727 bytes");
        QTest::newRow("without Content-Length, far over")
            << withoutLength << qint64(1000)
            << QStringLiteral("Error Download larger than the limit of 1000 bytes");
    }

    void sizeLimit()
    {
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(QString, error);
        const Result r =
            fetch(QStringLiteral("127.0.0.1:%1%2").arg(server.port()).arg(path), QString(),
                  QStringLiteral("80"), 60000, limit < 0 ? big.size() : limit);
        QCOMPARE(r.error, error);
        if (error.isEmpty())
            QVERIFY(r.body == big);
        else
            QVERIFY(r.body.size() <= limit && r.body == big.left(r.body.size()));
    }

    void connectionFailures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown host")
            << QStringLiteral("no-such-host.invalid/x")
            << QStringLiteral("HttpError 404 can't resolve hostname to IP address");
        QTest::newRow("nobody listening")
            << QStringLiteral("127.0.0.1:1/x")
            << QStringLiteral("HttpError 404 Connection refused (Error #0)");
        QTest::newRow("port not a number")
            << QStringLiteral("127.0.0.1:x1/x")
            << QStringLiteral("HttpError 404 can't connect: invalid port \"x1\"");
    }

    void connectionFailures()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        QCOMPARE(fetch(url).error, error);
    }

    void silentServerTimesOut()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start(QStringLiteral("accept\n") + request("/x", "127.0.0.1") + requestEnd() +
                           QStringLiteral("expectclose\n")));
        const Result r = fetch(QStringLiteral("127.0.0.1:%1/x").arg(peer.port()), QString(),
                               QStringLiteral("80"), 1000);
        QCOMPARE(r.error, QStringLiteral("HttpError 404 Timeout"));
        QCOMPARE(peer.finish(), QString());
    }

    void secondGetWhileBusyIsRefused()
    {
        ScriptedPeer peer;
        QVERIFY(peer.start(QStringLiteral("accept\n") + request("/x", "127.0.0.1") + requestEnd() +
                           QStringLiteral("wait-go\n"
                                          "sendraw HTTP/1.0 200 OK\\r\\n\\r\\ndone\n"
                                          "close\n")));
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        HttpClient http;
        http.setUrl(QStringLiteral("127.0.0.1:%1/x").arg(peer.port()));
        http.setReceiver(&body);
        QString refusal;
        // An event handled during the wait tries the client again; the
        // reply comes after that.
        QTimer::singleShot(0, &http, [&] {
            try {
                http.get();
            } catch (const Error& e) {
                refusal = e.text();
            }
            peer.go();
        });
        http.get();
        QCOMPARE(refusal, QStringLiteral("HTTP component is busy"));
        QCOMPARE(body.data(), QByteArray("done"));
        QVERIFY(!http.isBusy());
        QCOMPARE(peer.finish(), QString());
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
