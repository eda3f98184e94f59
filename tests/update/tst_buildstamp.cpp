// The Build stamp comparison of the version download routines.
#include "platform/DateText.h"
#include "update/VersionDownload.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace oz;

namespace {

// Gives "<missing>" for a file that cannot be read, so a comparison fails visibly instead of
// matching an empty expected text.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates, so rewriting the same path with fewer bytes leaves nothing of the earlier content.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

} // namespace

// Build stamp checks over files in one temporary folder shared by all its tests; several tests
// change the process-wide FormatSettings and set them back to the default chosen in initTestCase.
class TestBuildStamp : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // Every test starts from the dd.mm.yyyy and hh:nn:ss format, and
        // comparisonLeavesTheDateFormat expects to find it again at its end.
        FormatSettings::process() = {QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss")};
    }

    void serverStamp_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("stamp");
        // The stamp is expected as the third TAB field of the second line: "x\ty\t2009-01-02
        // 03:04:05\tz" gives "2009-01-02 03:04:05"; fields split by blanks, a single line or an
        // empty file give no stamp.
        QTest::newRow("third TAB field") << QByteArray("v\r\nx\ty\t2009-01-02 03:04:05\tz\r\n")
                                         << QByteArray("2009-01-02 03:04:05");
        QTest::newRow("blanks are no TABs")
            << QByteArray("v\nx y 2009-01-02 03:04:05 z\n") << QByteArray();
        // A lone CR ends a line as well, and only the first 19 characters of the field are kept,
        // dropping ".123".
        QTest::newRow("first 19 characters, lone CR line ends")
            << QByteArray("v\rx\ty\t2009-01-02 03:04:05.123") << QByteArray("2009-01-02 03:04:05");
        QTest::newRow("one line only") << QByteArray("x\ty\t2009-01-02 03:04:05\n") << QByteArray();
        QTest::newRow("empty file") << QByteArray() << QByteArray();
    }

    void serverStamp()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, stamp);
        QCOMPARE(serverBuildStamp(textLines(file)), stamp);
    }

    void localStamp_data()
    {
        QTest::addColumn<QString>("longTime");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("stamp");
        // With hh:nn:ss, 10:00:01.500 is expected as 10:00:00: an odd second drops to the even one
        // below it, and milliseconds vanish.
        QTest::newRow("odd second drops to even")
            << QStringLiteral("hh:nn:ss") << QDateTime(QDate(2008, 5, 12), QTime(10, 0, 1, 500))
            << QByteArray("2008-05-12 10:00:00");
        // Under h:nn:ss, 9:05:04 is still expected with two hour digits, 09:05:04.
        QTest::newRow("hour without leading zero gets one")
            << QStringLiteral("h:nn:ss") << QDateTime(QDate(2008, 5, 12), QTime(9, 5, 4))
            << QByteArray("2008-05-12 09:05:04");
    }

    void localStamp()
    {
        QFETCH(QString, longTime);
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, stamp);
        // The long time format is set per row and then put back to the default, so later tests see
        // dd.mm.yyyy and hh:nn:ss.
        FormatSettings::process() = {QStringLiteral("yyyy-mm-dd"), longTime};
        QCOMPARE(localBuildStamp(time), stamp);
        FormatSettings::process() = {QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss")};
    }

    void newer_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<bool>("newer");
        // In these rows the server counts as newer only when its stamp sorts above the local one
        // as text or the local stamp is empty; an empty server stamp is not newer.
        QTest::newRow("equal") << QByteArray("2009-01-02 03:04:05")
                               << QByteArray("2009-01-02 03:04:05") << false;
        QTest::newRow("empty server stamp")
            << QByteArray() << QByteArray("2009-01-02 03:04:05") << false;
        QTest::newRow("empty local stamp")
            << QByteArray("2009-01-02 03:04:05") << QByteArray() << true;
        // Compared character by character: '3' sorts after '0', so "2009-01-02 3:04:05" counts as
        // newer than "2009-01-02 03:04:05".
        QTest::newRow("one-digit hour compares as text")
            << QByteArray("2009-01-02 3:04:05") << QByteArray("2009-01-02 03:04:05") << true;
        QTest::newRow("older") << QByteArray("2009-01-02 03:04:04")
                               << QByteArray("2009-01-02 03:04:05") << false;
    }

    void newer()
    {
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, local);
        QFETCH(bool, newer);
        QCOMPARE(serverIsNewer(server, local), newer);
    }

    void versionFileOnlyFirst64KiB_data()
    {
        QTest::addColumn<int>("firstLineBytes");
        QTest::addColumn<QByteArray>("tail"); // after the second line
        QTest::addColumn<QByteArray>("stamp");
        const QByteArray second = "x\ty\t2001-01-01 00:00:00"; // 24 bytes
        // The first line and its CR LF, then the second line, end at 64 KiB.
        const int fits = int(versionFileReadLimit) - 2 - second.size();
        QTest::newRow("second line ends at 64 KiB")
            << fits << QByteArray() << QByteArray("2001-01-01 00:00:00");
        // One byte more pushes the stamp's last character past the limit, leaving 18 characters.
        QTest::newRow("second line cut at 64 KiB")
            << fits + 1 << QByteArray() << QByteArray("2001-01-01 00:00:0");
        // A first line as long as the whole limit leaves no room for the second line, so there is
        // no stamp.
        QTest::newRow("second line past 64 KiB")
            << int(versionFileReadLimit) << QByteArray() << QByteArray();
        // The 8 MiB of line breaks lie past the limit after a 10-byte first line, so the stamp
        // still comes from the second line.
        QTest::newRow("millions of line breaks after the second line")
            << 10 << QByteArray(8 * 1024 * 1024, '\n') << QByteArray("2001-01-01 00:00:00");
    }

    void versionFileOnlyFirst64KiB()
    {
        QFETCH(int, firstLineBytes);
        QFETCH(QByteArray, tail);
        QFETCH(QByteArray, stamp);
        const QString versionFile = dir.filePath(QStringLiteral("long.ver"));
        const QString versionLog = dir.filePath(QStringLiteral("verze.log"));
        // The first line is firstLineBytes of 'v' ended by CR LF; the stamp line and the tail
        // follow.
        writeFile(versionFile,
                  QByteArray(firstLineBytes, 'v') + "\r\nx\ty\t2001-01-01 00:00:00" + tail);
        // The program path does not exist, so the log's program line is expected empty and only
        // the server stamp shows.
        compareBuildStamps(versionFile, dir.filePath(QStringLiteral("none")), versionLog);
        QCOMPARE(readFile(versionLog), "Verze programu: \r\nVerze internet: " + stamp + "\r\n");
    }

    void comparisonLeavesTheDateFormat()
    {
        const QString versionFile = dir.filePath(QStringLiteral("v.ver"));
        const QString versionLog = dir.filePath(QStringLiteral("verze.log"));
        const QString program = dir.filePath(QStringLiteral("oznamky"));
        writeFile(versionFile, "Oznamky\r\nx\ty\t2001-01-01 00:00:00\r\n");
        writeFile(program, "#!/bin/sh\n");
        // A short date format of d.m.yy is set before comparing and expected unchanged afterwards:
        // the comparison must leave the caller's format as it found it.
        FormatSettings::process().shortDateFormat = QStringLiteral("d.m.yy");
        // With no local program 'A' is expected and the log has an empty program line.
        QCOMPARE(compareBuildStamps(versionFile, program + "-none", versionLog), u'A');
        QCOMPARE(FormatSettings::process().shortDateFormat, QStringLiteral("d.m.yy"));
        QCOMPARE(readFile(versionLog),
                 QByteArray("Verze programu: \r\nVerze internet: 2001-01-01 00:00:00\r\n"));
        QFile f(program);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // 00:00:01 drops to the even 00:00:00, the server's own stamp, so the server is not newer
        // and 'N' follows.
        QVERIFY(f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1)),
                              QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(compareBuildStamps(versionFile, program, versionLog), u'N');
        QCOMPARE(readFile(versionLog), QByteArray("Verze programu: 2001-01-01 00:00:00\r\n"
                                                  "Verze internet: 2001-01-01 00:00:00\r\n"));
        QCOMPARE(FormatSettings::process().shortDateFormat, QStringLiteral("dd.mm.yyyy"));
    }
};

QTEST_GUILESS_MAIN(TestBuildStamp)
#include "tst_buildstamp.moc"
