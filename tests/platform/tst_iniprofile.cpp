// INI files as the platform's profile functions read and write them, and the
// storage's rules on top.
#include "PlantedLink.h"
#include "TempAppDir.h"
#include "platform/IniProfile.h"
#include "ui/WindowPlacementStorage.h"

#include <QDir>
#include <QStringDecoder>
#include <QtTest>
#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#endif

using namespace oz;
using oz::test::TempAppDir;

// Tests IniProfile's reading and writing of single keys in INI files, and the rules that
// WindowPlacementStorage adds on top: quoting, read-only files and write errors. Reading rows give
// raw file bytes and the expected value. Writing rows give the bytes before and after one write,
// and then read the key back. On Windows, both kinds are also compared with
// GetPrivateProfileStringW through systemRead, except where ownRule finds non-UTF-8 bytes behind a
// UTF-8 mark. Further tests cover the size limit, non-regular files, the case of the file name,
// links planted at the path and the settings file that must stay unwritten.
class TestIniProfile : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Every test file lives in the one temporary folder owned by the test object, which removes it
    // with everything in it.
    QString file(const QString& name) { return dir.filePath(name); }
    void writeRaw(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // QVERIFY here returns only from this helper: the test is marked failed, but the caller
        // goes on.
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
        // The counter gives each copy a name of its own: r.ini1.ini, then r.ini2.ini, and so on.
        const QString copy = path + QString::number(++reads) + QStringLiteral(".ini");
        if (!QFile::copy(path, copy))
            return QStringLiteral("<not copied>");
        wchar_t buffer[4096] = {};
        // \x01 as the default tells a missing key apart from one that is present but empty, such
        // as Empty=.
        const std::wstring none = L"\x01";
        GetPrivateProfileStringW(section.toStdWString().c_str(), key.toStdWString().c_str(),
                                 none.c_str(), buffer, DWORD(std::size(buffer)),
                                 QDir::toNativeSeparators(copy).toStdWString().c_str());
        const QString v = QString::fromWCharArray(buffer);
        return v == QStringLiteral("\x01") ? QStringLiteral("<none>") : v;
    }

    // A UTF-8 mark in front of bytes that are no UTF-8.
    static bool ownRule(const QByteArray& content)
    {
        // Without the mark at the start, a file never falls under the own rule, whatever bytes it
        // holds.
        if (!content.startsWith("\xef\xbb\xbf"))
            return false;
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoded text is not used; decode is called only to set the decoder's error state.
        const QString text = utf8.decode(content.mid(3));
        // True when the bytes after the mark are not valid UTF-8, e.g. \xe8 followed by the plain
        // letter a.
        return utf8.hasError();
    }
#endif

private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<none>" when missing
        // One file serves most rows. It holds a comment line, a key with spaces around it, quoted
        // values, an empty value, a second ip in other case, a lone opening quote, and a later
        // [logon] section.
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
        // The value is trimmed, then one matching pair of quotes is stripped, double or single.
        QTest::newRow("double quotes") << suite << "LogOn"
                                       << "User"
                                       << "admin";
        QTest::newRow("single quotes") << suite << "LogOn"
                                       << "Password"
                                       << "x y";
        QTest::newRow("empty value") << suite << "LogOn"
                                     << "Empty"
                                     << "";
        // A lone opening quote with no match at the end stays part of the value.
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
        // Only the first section of a name counts, compared without case, so Database under the
        // later [logon] reads as missing.
        QTest::newRow("second section of a name ignored") << suite << "LogOn"
                                                          << "Database"
                                                          << "<none>";
        QTest::newRow("comment is no key") << suite << "LogOn"
                                           << "; shared settings"
                                           << "<none>";
        // Lines may end with LF alone or CR alone; in the CR row, the last line has no break and
        // is still read.
        QTest::newRow("LF only") << QByteArray("[A]\nk=v\n") << "A"
                                 << "k"
                                 << "v";
        QTest::newRow("CR only") << QByteArray("[A]\rk=v\rj=w") << "A"
                                 << "j"
                                 << "w";
        // Without a mark, the bytes are read as Windows-1250.
        QTest::newRow("windows-1250")
            << QByteArray("[A]\r\nfirma=\x8a\x8d\x8e \xe8\xe1p\r\n") << "A"
            << "firma"
            << "ŠŤŽ čáp";
        // The FF FE mark makes the file read as UTF-16; the length 22 is given because the bytes
        // hold zeros, which would end a plain C string.
        QTest::newRow("utf-16 with mark")
            << QByteArray("\xff\xfe[\0A\0]\0\r\0\n\0k\0=\0\x0d\x01\r\0\n\0", 22) << "A"
            << "k"
            << "č";
        QTest::newRow("utf-8 with mark") << QByteArray("\xef\xbb\xbf[A]\r\nk=\xc4\x8d\r\n") << "A"
                                         << "k"
                                         << "č";
        // Bytes behind a UTF-8 mark that are not valid UTF-8 make the file read as Windows-1250,
        // here in a value.
        QTest::newRow("utf-8 mark on windows-1250")
            << QByteArray("\xef\xbb\xbf[LogOn]\r\nPassword=\xe8"
                          "aj\r\n")
            << "LogOn"
            << "Password"
            << "čaj";
        QTest::newRow("utf-8 mark on windows-1250 in the section name")
            << QByteArray("\xef\xbb\xbf[\xda\xe8"
                          "et]\r\nk=v\r\n")
            << QString::fromUtf8("Účet") << "k"
            << "v";
        // A mark at the start of a later line is neither skipped nor taken for a blank, so that
        // line is no section header and j stays in [A].
        QTest::newRow("a mark inside a utf-8 file is no blank")
            << QByteArray("\xef\xbb\xbf[A]\r\n\xef\xbb\xbf[B]\r\nj=2\r\n") << "A"
            << "j"
            << "2";
    }
    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Each row overwrites the same r.ini, since writeRaw truncates it.
        writeRaw(file("r.ini"), content);
        const auto v = IniProfile::read(file("r.ini"), section, key);
        QCOMPARE(v.value_or(QStringLiteral("<none>")), expected);
#ifdef Q_OS_WIN
        // Windows' own profile function reads the same, but for Windows-1250
        // behind a UTF-8 mark (an editor's mark on an old file), which is our
        // own rule: the system reads those bytes as UTF-8.
        if (!ownRule(content))
            QCOMPARE(systemRead(file("r.ini"), section, key), expected);
#endif
    }

    void missingFileGivesDefault()
    {
        // readString gives the caller's default when the file does not exist.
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
        // The key is matched without case and keeps the file's own spelling; only the value
        // changes, and the lone LF after x=1 stays as it was.
        QTest::newRow("replace keeps the file's key and the rest")
            << QByteArray("; c\r\n[TForm1]\r\nsuicheckbox1_checked=True\r\nx=1\n") << "TForm1"
            << "suiCheckBox1_Checked"
            << "False" << QByteArray("; c\r\n[TForm1]\r\nsuicheckbox1_checked=False\r\nx=1\n");
        // The section is matched without case; the new key goes after the section's last key line,
        // before the blank line that precedes [B].
        QTest::newRow("new key after the section's last line")
            << QByteArray("[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n") << "a"
            << "n"
            << "3" << QByteArray("[A]\r\na=1\r\nn=3\r\n\r\n[B]\r\nb=2\r\n");
        // A last line without a break gets CRLF before the new key, and the file then ends with
        // CRLF.
        QTest::newRow("new key in last section without line break")
            << QByteArray("[A]\r\na=1") << "A"
            << "n"
            << "3" << QByteArray("[A]\r\na=1\r\nn=3\r\n");
        // A new section is appended after the break that is added to the last line.
        QTest::newRow("new section at the end")
            << QByteArray("[A]\r\na=1") << "TForm3"
            << "suiTrackBar1_Position"
            << "155" << QByteArray("[A]\r\na=1\r\n[TForm3]\r\nsuiTrackBar1_Position=155\r\n");
        // The file stays in Windows-1250, and the new value is written in that encoding too.
        QTest::newRow("windows-1250 kept") << QByteArray("[A]\r\nf=\x8a\r\n") << "A"
                                           << "g"
                                           << "čí" << QByteArray("[A]\r\nf=\x8a\r\ng=\xe8\xed\r\n");
        // With a mark and valid UTF-8 behind it, the mark stays and new values are written as
        // UTF-8.
        QTest::newRow("utf-8 mark kept")
            << QByteArray("\xef\xbb\xbf[A]\r\nf=\xc5\x99\r\n") << "A"
            << "g"
            << "č" << QByteArray("\xef\xbb\xbf[A]\r\nf=\xc5\x99\r\ng=\xc4\x8d\r\n");
        // A file read as Windows-1250 behind a mark is written back in Windows-1250, with the mark
        // kept.
        QTest::newRow("utf-8 mark on windows-1250 written as read")
            << QByteArray("\xef\xbb\xbf[A]\r\nf=\xf8\r\n") << "A"
            << "g"
            << "č" << QByteArray("\xef\xbb\xbf[A]\r\nf=\xf8\r\ng=\xe8\r\n");
        // F finds f without case, and the new value equals what f already reads as, so the bytes
        // stay exactly as they were.
        QTest::newRow("utf-8 mark on windows-1250, key replaced")
            << QByteArray("\xef\xbb\xbf[A]\r\nf=\xf8\r\n") << "A"
            << "F"
            << "ř" << QByteArray("\xef\xbb\xbf[A]\r\nf=\xf8\r\n");
        // Found by fuzz_ini: the write left only UTF-8 behind the mark, and the
        // second mark then vanished on reading, making a section of its line.
        QTest::newRow("utf-8 mark on windows-1250 with a second mark")
            << QByteArray("\xef\xbb\xbf[A]\r\n\xef\xbb\xbf[A]\r\nk=\xe8\r\n") << "A"
            << "k"
            << "6" << QByteArray("[A]\r\n\xef\xbb\xbf[A]\r\nk=6\r\n");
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
        // Only a null array, as in the new-file row, leaves no file before the write; the earlier
        // remove keeps rows from seeing each other's results.
        if (!before.isNull())
            writeRaw(path, before);
        QVERIFY(IniProfile::write(path, section, key, value));
        // The bytes must match exactly; the key must then read back as the value written.
        QCOMPARE(TempAppDir::readBytes(path), after);
        QCOMPARE(IniProfile::read(path, section, key).value_or("<none>"), value);
#ifdef Q_OS_WIN
        if (!ownRule(after))
            QCOMPARE(systemRead(path, section, key), value);
#endif
    }

    // A file read as Windows-1250 behind a UTF-8 mark is written so that every
    // key reads the same afterwards; the mark goes only when what is left
    // would otherwise read as UTF-8.
    void markOnWindows1250KeepsItsMeaning_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // After j=1 is written, k still holds a byte that is not UTF-8, so the mark stays and k
        // keeps reading as Windows-1250.
        QTest::newRow("mark kept") << QByteArray("\xef\xbb\xbf[A]\r\nk=\xe8\r\nj=\xe8\r\n")
                                   << QByteArray("\xef\xbb\xbf[A]\r\nk=\xe8\r\nj=1\r\n");
        // What is left is ASCII, which reads the same either way; the mark is kept.
        QTest::newRow("mark kept on what is left in ASCII")
            << QByteArray("\xef\xbb\xbf[A]\r\nk=x\r\nj=\xe8\r\n")
            << QByteArray("\xef\xbb\xbf[A]\r\nk=x\r\nj=1\r\n");
        // k's bytes are valid UTF-8 but were read as Windows-1250; with j's byte gone, a kept mark
        // would make k read as UTF-8, so the mark is dropped.
        QTest::newRow("mark dropped") << QByteArray("\xef\xbb\xbf[A]\r\nk=\xc4\x8d\r\nj=\xe8\r\n")
                                      << QByteArray("[A]\r\nk=\xc4\x8d\r\nj=1\r\n");
    }
    void markOnWindows1250KeepsItsMeaning()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString path = file("m.ini");
        writeRaw(path, before);
        // k is read before the write so that its value after the write can be compared with it.
        const QString k = IniProfile::read(path, "A", "k").value_or("<none>");
        QVERIFY(IniProfile::write(path, "A", "j", "1"));
        QCOMPARE(TempAppDir::readBytes(path), after);
        QCOMPARE(IniProfile::read(path, "A", "k").value_or("<none>"), k);
        QCOMPARE(IniProfile::read(path, "A", "j").value_or("<none>"), QStringLiteral("1"));
    }

    // Anything larger than a settings file can be is read as absent, and
    // never rewritten: a write would drop what could not be read.
    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("readable");
        // A file of exactly maxFileSize bytes is still read and written.
        QTest::newRow("at the limit") << IniProfile::maxFileSize << true;
        QTest::newRow("one byte over") << IniProfile::maxFileSize + 1 << false;
        // 16 << 20 is 16 777 216 bytes, far over the limit, and made almost wholly of empty lines.
        QTest::newRow("16 MB of line breaks") << qint64(16 << 20) << false;
    }
    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, readable);
        const QString path = file("big.ini");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray head = "[A]\r\nk=v\r\n";
            f.write(head);
            // The file is filled with blocks of 1 MiB of line breaks, the last block cut to what
            // is left, so it has exactly size bytes, the 10-byte head included.
            const QByteArray breaks(1 << 20, '\n');
            for (qint64 left = size - head.size(); left > 0; left -= breaks.size())
                f.write(breaks.constData(), std::min<qint64>(left, breaks.size()));
        }
        QCOMPARE(QFileInfo(path).size(), size);
        QCOMPARE(IniProfile::read(path, "A", "k").value_or("<none>"),
                 readable ? QStringLiteral("v") : QStringLiteral("<none>"));
        // A write succeeds only where the file could be read. Writing k=w over k=v swaps one byte
        // for one, so the size check after it holds whether or not the write happened.
        QCOMPARE(IniProfile::write(path, "A", "k", "w"), readable);
        QCOMPARE(QFileInfo(path).size(), size);
        // The large file is removed right away, not kept until the folder goes.
        QFile::remove(path);
    }

    void notARegularFile()
    {
        // A device such as /dev/zero reads as absent.
        QCOMPARE(IniProfile::read(QStringLiteral("/dev/zero"), "A", "k").value_or("<none>"),
                 QStringLiteral("<none>"));
    }

    // A name is found in any case when the exact one is missing; a write goes
    // to the file found.
    void caseOfTheName_data()
    {
        QTest::addColumn<QStringList>("files"); // each holds [A] k=<its name>
        QTest::addColumn<QString>("found");     // "<none>": read as absent
        QTest::addColumn<QStringList>("after"); // the folder after a write
        // Rows with two names that differ only in case are for file systems
        // that keep them apart (not Windows').
        QTest::addColumn<bool>("caseSensitive");
        QTest::newRow("exact") << QStringList{"oznamky.INI"} << "oznamky.INI"
                               << QStringList{"oznamky.INI"} << false;
        QTest::newRow("other case")
            << QStringList{"OZNAMKY.ini"} << "OZNAMKY.ini" << QStringList{"OZNAMKY.ini"} << false;
        // When the exact name exists, it is the one read and written, even beside another
        // spelling.
        QTest::newRow("exact wins") << QStringList{"oznamky.INI", "OZNAMKY.INI"} << "oznamky.INI"
                                    << QStringList{"OZNAMKY.INI", "oznamky.INI"} << true;
        // With two other spellings and no exact one, neither is read, and the write makes a new
        // file by the asked name.
        QTest::newRow("two other spellings: neither")
            << QStringList{"OZNAMKY.INI", "oznamky.ini"} << "<none>"
            << QStringList{"OZNAMKY.INI", "oznamky.INI", "oznamky.ini"} << true;
        // A folder that matches the name in other case is skipped, and the write creates the file
        // by the asked name.
        QTest::newRow("a folder of that name is no file")
            << QStringList{"OZNAMKY.INI/"} << "<none>" << QStringList{"OZNAMKY.INI", "oznamky.INI"}
            << true;
        QTest::newRow("none") << QStringList{} << "<none>" << QStringList{"oznamky.INI"} << false;
    }
    void caseOfTheName()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, found);
        QFETCH(QStringList, after);
        QFETCH(bool, caseSensitive);
#ifdef Q_OS_WIN
        if (caseSensitive)
            QSKIP("Windows keeps no two names that differ only in case");
#else
        Q_UNUSED(caseSensitive);
#endif
        // Each row gets a folder of its own, so entryList sees only this row's names.
        QTemporaryDir folder;
        for (const QString& f : files) {
            // A name ending in / stands for a folder to create.
            if (f.endsWith(u'/'))
                QVERIFY(QDir(folder.path()).mkdir(f.chopped(1)));
            else
                writeRaw(folder.filePath(f), "[A]\r\nk=" + f.toLatin1() + "\r\n");
        }
        const QString asked = folder.filePath(QStringLiteral("oznamky.INI"));
        QCOMPARE(IniProfile::read(asked, "A", "k").value_or("<none>"), found);
        QVERIFY(IniProfile::write(asked, "A", "n", "1"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 after);
        // The written file is the one found, or the asked name when none was found.
        const QString written = found == u"<none>" ? asked : folder.filePath(found);
        QCOMPARE(IniProfile::read(written, "A", "n").value_or("<none>"), QStringLiteral("1"));
    }

    void quoteRuleRoundTrips_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << "12" << QByteArray("k=12");
        // A value wrapped in double quotes gets one more pair, since reading strips one pair off.
        QTest::newRow("double quoted") << "\"12\"" << QByteArray("k=\"\"12\"\"");
        // A value in single quotes is wrapped in double quotes, so reading strips those and keeps
        // the single ones.
        QTest::newRow("single quoted") << "'a'" << QByteArray("k=\"'a'\"");
        // Quotes that don't match are written as they are; reading keeps them, as the lone-quote
        // row shows.
        QTest::newRow("mixed quotes") << "\"a'" << QByteArray("k=\"a'");
    }
    void quoteRuleRoundTrips()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, line);
        const QString path = file("q.ini");
        QFile::remove(path);
        // The storage reads and writes section TForm1 of the given file.
        WindowPlacementStorage storage(path, QStringLiteral("TForm1"));
        storage.writeString(QStringLiteral("k"), value);
        QVERIFY(TempAppDir::readBytes(path).contains(line + "\r\n"));
        QCOMPARE(storage.readString(QStringLiteral("k"), QString()), value);
    }

    void unwritableFile()
    {
        // A directory where the file should be: no user can write it.
        const QString path = file("blocked.ini");
        // A folder at the file's path makes both the plain write and the storage's write fail.
        QDir().mkpath(path);
        QVERIFY(!IniProfile::write(path, "A", "k", "v"));
        WindowPlacementStorage storage(path, QStringLiteral("TForm1"));
        try {
            storage.writeString(QStringLiteral("k"), QStringLiteral("v"));
            QFAIL("no error");
        } catch (const IniWriteError& e) {
            // The storage turns the failed write into IniWriteError, whose text names the full
            // path.
            QCOMPARE(e.text(), QStringLiteral("Unable to write to ") + path);
        }
    }

    // The settings window's "uložit" writes the program INI file: a link
    // planted at its name is replaced, its target stays as it was.
    void plantedLinkIsReplaced()
    {
        const QString path = file("planted.ini");
        test::PlantedLink link(path);
        QVERIFY(IniProfile::write(path, "TForm1", "suiSpinEdit2_Text", "12"));
        QVERIFY(link.targetUntouched());
        QVERIFY(link.replaced());
        // The value reads back through the same path, which now names the new file.
        QCOMPARE(IniProfile::read(path, "TForm1", "suiSpinEdit2_Text").value_or("<none>"),
                 QStringLiteral("12"));
    }

    void settingsFileIsNeverWritten()
    {
        TempAppDir app;
        // The settings file is made directly in Windows-1250, not through IniProfile.
        TempAppDir::writeCp1250(app.settingsFile(), QStringLiteral("[LogOn]\r\nIP=x\r\n"));
        WindowPlacementStorage storage(app.programIni(), QStringLiteral("TForm1"));
        storage.addReadOnlyFile(app.settingsFile());
        storage.setFileName(app.settingsFile());
        // Once a file is added as read-only, a write through the storage throws IniWriteError,
        // even after setFileName points the storage at that file.
        QVERIFY_THROWS_EXCEPTION(IniWriteError, storage.writeString("IP", "y"));
        // The file's bytes stay exactly as they were made.
        QCOMPARE(TempAppDir::readBytes(app.settingsFile()), QByteArray("[LogOn]\r\nIP=x\r\n"));
    }

    void settingsFileInOtherCaseIsNeverWritten()
    {
        TempAppDir app;
        // The settings file exists only under an upper-case name.
        const QString stored = app.root() + QStringLiteral("VORNA05.INI");
        TempAppDir::writeCp1250(stored, QStringLiteral("[LogOn]\r\nIP=x\r\n"));
        WindowPlacementStorage storage(app.programIni(), QStringLiteral("TForm1"));
        storage.addReadOnlyFile(app.settingsFile());
        storage.setFileName(app.root() + QStringLiteral("Vorna05.ini"));
        storage.setSection(QStringLiteral("LogOn"));
        // The asked name Vorna05.ini finds VORNA05.INI by case, and the read-only rule follows it
        // there: the read works, the write throws.
        QCOMPARE(storage.readString("IP", "none"), QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(IniWriteError, storage.writeString("IP", "y"));
        QCOMPARE(TempAppDir::readBytes(stored), QByteArray("[LogOn]\r\nIP=x\r\n"));
        // No second file by the asked name (on Windows, it names the first).
        QVERIFY(!QDir(app.root())
                     .entryList(QDir::Files)
                     .contains(QFileInfo(app.settingsFile()).fileName()));
    }
};

QTEST_GUILESS_MAIN(TestIniProfile)
#include "tst_iniprofile.moc"
