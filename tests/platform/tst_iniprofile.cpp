// INI files as the platform's profile functions read and write them, and the
// storage's rules on top.
#include "TempAppDir.h"
#include "app/WindowPlacementStorage.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <QtTest>
#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#endif

using namespace oz;
using oz::test::TempAppDir;

class TestIniProfile : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString file(const QString& name) { return dir.filePath(name); }
    void writeRaw(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

#ifdef Q_OS_WIN
    // A key as GetPrivateProfileStringW reads it, "<none>" when missing. ANSI
    // files are read in the system's code page: Windows-1250 on a Czech
    // Windows, as the test runs. The system keeps files it read, so each
    // read is of a file of its own.
    static QString systemRead(const QString& path, const QString& section, const QString& key)
    {
        static int reads = 0;
        const QString copy = path + QString::number(++reads) + QStringLiteral(".ini");
        if (!QFile::copy(path, copy))
            return QStringLiteral("<not copied>");
        wchar_t buffer[4096] = {};
        const std::wstring none = L"\x01";
        GetPrivateProfileStringW(section.toStdWString().c_str(), key.toStdWString().c_str(),
                                 none.c_str(), buffer, DWORD(std::size(buffer)),
                                 QDir::toNativeSeparators(copy).toStdWString().c_str());
        const QString v = QString::fromWCharArray(buffer);
        return v == QStringLiteral("\x01") ? QStringLiteral("<none>") : v;
    }
#endif

private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<none>" when missing
        const QByteArray suite = "; shared settings\r\n"
                                 "[LogOn]\r\n"
                                 "IP = 10.0.0.5 \r\n"
                                 "\r\n"
                                 "User=\"admin\"\r\n"
                                 "Password='x y'\r\n"
                                 "Empty=\r\n"
                                 "ip=second\r\n"
                                 "Quoted=\"a\r\n"
                                 "[Other]\r\n"
                                 "IP=other\r\n"
                                 "[logon]\r\n"
                                 "Database=later\r\n";
        QTest::newRow("trimmed") << suite << "LogOn"
                                 << "IP"
                                 << "10.0.0.5";
        QTest::newRow("key case") << suite << "logon"
                                  << "iP"
                                  << "10.0.0.5";
        QTest::newRow("double quotes") << suite << "LogOn"
                                       << "User"
                                       << "admin";
        QTest::newRow("single quotes") << suite << "LogOn"
                                       << "Password"
                                       << "x y";
        QTest::newRow("empty value") << suite << "LogOn"
                                     << "Empty"
                                     << "";
        QTest::newRow("one quote stays") << suite << "LogOn"
                                         << "Quoted"
                                         << "\"a";
        QTest::newRow("other section") << suite << "Other"
                                       << "IP"
                                       << "other";
        QTest::newRow("missing key") << suite << "LogOn"
                                     << "Port"
                                     << "<none>";
        QTest::newRow("missing section") << suite << "TForm1"
                                         << "IP"
                                         << "<none>";
        QTest::newRow("second section of a name ignored") << suite << "LogOn"
                                                          << "Database"
                                                          << "<none>";
        QTest::newRow("comment is no key") << suite << "LogOn"
                                           << "; shared settings"
                                           << "<none>";
        QTest::newRow("LF only") << QByteArray("[A]\nk=v\n") << "A"
                                 << "k"
                                 << "v";
        QTest::newRow("CR only") << QByteArray("[A]\rk=v\rj=w") << "A"
                                 << "j"
                                 << "w";
        QTest::newRow("windows-1250")
            << QByteArray("[A]\r\nfirma=\x8a\x8d\x8e \xe8\xe1p\r\n") << "A"
            << "firma"
            << "ŠŤŽ čáp";
        QTest::newRow("utf-16 with mark")
            << QByteArray("\xff\xfe[\0A\0]\0\r\0\n\0k\0=\0\x0d\x01\r\0\n\0", 22) << "A"
            << "k"
            << "č";
    }
    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeRaw(file("r.ini"), content);
        const auto v = IniProfile::read(file("r.ini"), section, key);
        QCOMPARE(v.value_or(QStringLiteral("<none>")), expected);
#ifdef Q_OS_WIN
        // Windows' own profile function reads the same.
        QCOMPARE(systemRead(file("r.ini"), section, key), expected);
#endif
    }

    void missingFileGivesDefault()
    {
        QCOMPARE(IniProfile::readString(file("none.ini"), "A", "k", "def"), QStringLiteral("def"));
    }

    void writing_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file") << QByteArray() << "TForm1"
                                  << "k"
                                  << "v" << QByteArray("[TForm1]\r\nk=v\r\n");
        QTest::newRow("replace keeps the file's key and the rest")
            << QByteArray("; c\r\n[TForm1]\r\nsuicheckbox1_checked=True\r\nx=1\n") << "TForm1"
            << "suiCheckBox1_Checked"
            << "False" << QByteArray("; c\r\n[TForm1]\r\nsuicheckbox1_checked=False\r\nx=1\n");
        QTest::newRow("new key after the section's last line")
            << QByteArray("[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n") << "a"
            << "n"
            << "3" << QByteArray("[A]\r\na=1\r\nn=3\r\n\r\n[B]\r\nb=2\r\n");
        QTest::newRow("new key in last section without line break")
            << QByteArray("[A]\r\na=1") << "A"
            << "n"
            << "3" << QByteArray("[A]\r\na=1\r\nn=3\r\n");
        QTest::newRow("new section at the end")
            << QByteArray("[A]\r\na=1") << "TForm3"
            << "suiTrackBar1_Position"
            << "155" << QByteArray("[A]\r\na=1\r\n[TForm3]\r\nsuiTrackBar1_Position=155\r\n");
        QTest::newRow("windows-1250 kept") << QByteArray("[A]\r\nf=\x8a\r\n") << "A"
                                           << "g"
                                           << "čí" << QByteArray("[A]\r\nf=\x8a\r\ng=\xe8\xed\r\n");
    }
    void writing()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        const QString path = file("w.ini");
        QFile::remove(path);
        if (!before.isNull())
            writeRaw(path, before);
        QVERIFY(IniProfile::write(path, section, key, value));
        QCOMPARE(TempAppDir::readBytes(path), after);
        QCOMPARE(IniProfile::read(path, section, key).value_or("<none>"), value);
#ifdef Q_OS_WIN
        QCOMPARE(systemRead(path, section, key), value);
#endif
    }

    void quoteRuleRoundTrips_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << "12" << QByteArray("k=12");
        QTest::newRow("double quoted") << "\"12\"" << QByteArray("k=\"\"12\"\"");
        QTest::newRow("single quoted") << "'a'" << QByteArray("k=\"'a'\"");
        QTest::newRow("mixed quotes") << "\"a'" << QByteArray("k=\"a'");
    }
    void quoteRuleRoundTrips()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, line);
        const QString path = file("q.ini");
        QFile::remove(path);
        WindowPlacementStorage storage(path, QStringLiteral("TForm1"));
        storage.writeString(QStringLiteral("k"), value);
        QVERIFY(TempAppDir::readBytes(path).contains(line + "\r\n"));
        QCOMPARE(storage.readString(QStringLiteral("k"), QString()), value);
    }

    void unwritableFile()
    {
        // A directory where the file should be: no user can write it.
        const QString path = file("blocked.ini");
        QDir().mkpath(path);
        QVERIFY(!IniProfile::write(path, "A", "k", "v"));
        WindowPlacementStorage storage(path, QStringLiteral("TForm1"));
        try {
            storage.writeString(QStringLiteral("k"), QStringLiteral("v"));
            QFAIL("no error");
        } catch (const IniWriteError& e) {
            QCOMPARE(e.text(), QStringLiteral("Unable to write to ") + path);
        }
    }

    void settingsFileIsNeverWritten()
    {
        TempAppDir app;
        TempAppDir::writeCp1250(app.settingsFile(), QStringLiteral("[LogOn]\r\nIP=x\r\n"));
        WindowPlacementStorage storage(app.programIni(), QStringLiteral("TForm1"));
        storage.addReadOnlyFile(app.settingsFile());
        storage.setFileName(app.settingsFile());
        QVERIFY_THROWS_EXCEPTION(IniWriteError, storage.writeString("IP", "y"));
        QCOMPARE(TempAppDir::readBytes(app.settingsFile()), QByteArray("[LogOn]\r\nIP=x\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestIniProfile)
#include "tst_iniprofile.moc"
