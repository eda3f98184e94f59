// Whole files written under a fresh name and renamed onto their own: a link
// planted at the name is replaced, never written through, and a failed write
// leaves what was there.
#include "PlantedLink.h"
#include "platform/Error.h"
#include "platform/SafeFile.h"

#include <QtTest>
#include <sys/stat.h>

using namespace oz;
using namespace oz::test;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected non-empty content.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// If the open fails, QVERIFY records the failure and returns from this helper only; the calling
// test carries on.
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden and System widen the listing so that dot-files and special entries left beside the target
// also show up in the "nothing left" checks.
QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT
private slots:
    // Each row names what occupies the target name before the write. The test builds that state
    // and then expects the same outcome for every row.
    void writesOverWhateverLiesThere_data()
    {
        QTest::addColumn<QString>("before"); // what lies at the name
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("a file") << "file";
        QTest::newRow("a link to a file") << "link";
        QTest::newRow("a dangling link") << "dangling";
    }
    void writesOverWhateverLiesThere()
    {
        QFETCH(QString, before);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dok.pdf"));
        // Only the link and dangling rows create a PlantedLink. It is held to the end of the test
        // so the checks after the write can still ask about its target.
        std::unique_ptr<PlantedLink> link;
        if (before == u"file")
            put(path, "old content");
        if (before == u"link" || before == u"dangling")
            link = std::make_unique<PlantedLink>(path);
        // Removing the target leaves the planted link pointing at nothing. A write that followed
        // the link would recreate that target, and the last check rules this out.
        if (before == u"dangling")
            QVERIFY(QFile::remove(link->target()));

        SafeFile::write(path, "new content");

        QCOMPARE(read(path), QByteArray("new content"));
        // The name must now hold a regular file, so the link was replaced rather than written
        // through.
        QVERIFY(!QFileInfo(path).isSymLink());
        // Whatever temporary name the write used must be gone once write returns.
        QCOMPARE(entries(dir), QStringList{QStringLiteral("dok.pdf")}); // nothing left beside it
        if (before == u"link")
            QVERIFY(link->targetUntouched());
        if (before == u"dangling")
            QVERIFY(!QFile::exists(link->target())); // not created through the link
    }

    void permissionsAsAPlainCreate()
    {
        // The fresh file is not private to its writer: others read it as
        // they would a file created in place.
#ifdef Q_OS_WIN
        QSKIP("POSIX file modes: a Windows file takes its folder's access rights");
#else
        QTemporaryDir dir;
        // Umask 022 fixes the expected mode. The plain-create default 0666 masked by 022 gives
        // 0644, so a file made with a private mode would fail the comparison. The old mask is
        // restored before any check, so the process mask is left unchanged even when a check
        // fails.
        const mode_t old = umask(022);
        SafeFile::write(dir.filePath(QStringLiteral("dotaz.txt")), "x");
        umask(old);
        // Zero-initialised, so a failed stat leaves a mode of 0 that fails the later comparison
        // instead of leaving arbitrary bits.
        struct stat st
        {};
        QCOMPARE(
            stat(QFile::encodeName(dir.filePath(QStringLiteral("dotaz.txt"))).constData(), &st), 0);
        // Only the permission bits are compared; the file-type bits of st_mode are masked off.
        QCOMPARE(st.st_mode & 0777, mode_t(0644));
#endif
    }

    void failedWriteLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dok.pdf"));
        put(path, "old content");
        {
            SafeFile file(path);
            file.device().write("half");
            // dropped without commit, as when the writer raises
        }
        // The old content survives, and no half-written temporary remains beside it.
        QCOMPARE(read(path), QByteArray("old content"));
        QCOMPARE(entries(dir), QStringList{QStringLiteral("dok.pdf")});
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folderAtName");
        // The parent folder does not exist, so the create fails and the test folder stays empty.
        QTest::newRow("missing folder") << "missing/dok.pdf" << false;
        // A folder occupies the target name; the write must fail and leave that folder in place.
        QTest::newRow("a folder at the name") << "dok.pdf" << true;
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(bool, folderAtName);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (folderAtName)
            QVERIFY(QDir().mkpath(path));
        // Both rows must throw Error. Reaching QFAIL means the write returned normally.
        try {
            SafeFile::write(path, "x");
            QFAIL("no error");
        } catch (const Error& e) {
            // Only the start of the message is fixed. It contains the path in native separators,
            // so on Windows the backslashes must match.
            QVERIFY2(e.text().startsWith(QStringLiteral("Cannot create file \"%1\". ")
                                             .arg(QDir::toNativeSeparators(path))),
                     qPrintable(e.text()));
        }
        // For the missing-folder row the directory stays empty; for the folder row its only entry
        // is that folder.
        QCOMPARE(entries(dir), folderAtName ? QStringList{name} : QStringList());
        QCOMPARE(QFileInfo(path).isDir(), folderAtName);
    }

    // Replace moves a finished file onto a name held by a link. The link itself is swapped out,
    // its target keeps its content, and the source name no longer exists afterwards.
    void replaceMovesOntoALink()
    {
        QTemporaryDir dir;
        const QString made = dir.filePath(QStringLiteral("made.pdf"));
        const QString path = dir.filePath(QStringLiteral("prehledd.pdf"));
        put(made, "merged");
        PlantedLink link(path);
        SafeFile::replace(made, path);
        QCOMPARE(read(path), QByteArray("merged"));
        QVERIFY(link.replaced());
        QVERIFY(link.targetUntouched());
        QVERIFY(!QFile::exists(made));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
