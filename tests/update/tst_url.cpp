// The parts of the URLs the HTTP client fetches, and where relocations lead.
#include "update/Url.h"

#include <QtTest>

using namespace oz;

class TestUrl : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("parts"); // scheme user password host port path
        QTest::newRow("update form, no scheme")
            << QStringLiteral("host/lorkan/vorna05/setupozk.ver")
            << QStringList{"http", "", "", "host", "80", "/lorkan/vorna05/setupozk.ver"};
        QTest::newRow("everything")
            << QStringLiteral("http://jan:tajne@www.example.cz:8080/a/b?x=1")
            << QStringList{"http", "jan", "tajne", "www.example.cz", "8080", "/a/b?x=1"};
        QTest::newRow("colon without a port")
            << QStringLiteral("host:/a") << QStringList{"http", "", "", "host", "80", "/a"};
        QTest::newRow("empty path")
            << QStringLiteral("http://host") << QStringList{"http", "", "", "host", "80", "/"};
        QTest::newRow("query right after the host")
            << QStringLiteral("host?q=1") << QStringList{"http", "", "", "host", "80", "/?q=1"};
        QTest::newRow("at sign in the path stays there")
            << QStringLiteral("host/a@b") << QStringList{"http", "", "", "host", "80", "/a@b"};
        QTest::newRow("scheme-like text in the path")
            << QStringLiteral("host/x://y") << QStringList{"http", "", "", "host", "80", "/x://y"};
    }

    void parse()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, parts);
        const UrlParts p = parseUrl(url);
        QCOMPARE((QStringList{p.scheme, p.user, p.password, p.host, p.port, p.path}), parts);
    }

    void relocation_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("target");
        QTest::newRow("absolute") << QStringLiteral("h/a/b") << QStringLiteral("http://o:81/c")
                                  << QStringLiteral("http://o:81/c");
        QTest::newRow("from the root") << QStringLiteral("h:8080/a/b") << QStringLiteral("/c/d")
                                       << QStringLiteral("http://h:8080/c/d");
        QTest::newRow("relative to the directory")
            << QStringLiteral("h/a/b.ver?x") << QStringLiteral("c.ver")
            << QStringLiteral("http://h/a/c.ver");
    }

    void relocation()
    {
        QFETCH(QString, base);
        QFETCH(QString, location);
        QFETCH(QString, target);
        QCOMPARE(resolveLocation(parseUrl(base), location), target);
    }
};

QTEST_GUILESS_MAIN(TestUrl)
#include "tst_url.moc"
