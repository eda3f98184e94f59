// The barcode image builder, read back by an independent decoder (zbarimg).
#include "ExternalTools.h"
#include "PlantedLink.h"
#include "platform/Error.h"
#include "report/BarcodeImage.h"
#include "report/Code128.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace oz;
using oz::test::zbarCode128;

namespace {

// Tests every pixel against pure black and pure white, so any grey left by smoothing makes this
// false.
bool onlyBlackAndWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0) && image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

// Counts exact matches only. The error-image test uses it to show that only grey and white are
// present.
int countColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

} // namespace

class TestBarcodeImage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The builder receives a folder prefix and appends its temporary name to it, as tempFile and
    // the expected error message show, hence the trailing slash.
    QString appDir() const { return m_dir.path() + u'/'; }
    QString tempFile() const { return appDir() + QStringLiteral("_gck.bmp"); }

    QImage build(const QByteArray& text, int height = 25, const QString& orientation = "H",
                 bool showText = false)
    {
        // Starts as a 7x7 image, so each size check shows the builder replaced the picture rather
        // than leaving it as given.
        QImage picture(7, 7, QImage::Format_RGB32);
        m_result = barcodeImage(text, picture, height, showText, orientation, appDir());
        return picture;
    }
    // Holds the last return value of barcodeImage. Tests expect 1 both for a barcode and for the
    // error image.
    int m_result = 0;

private slots:
    void decodesToTheSameText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("orientation");
        const std::pair<const char*, QByteArray> texts[] = {
            {"digits", "0500123456"},
            {"capitals", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
            {"punctuation", "!\"#$%&'()*+,-./:;<=>?@[\\]^_"},
            {"document", "0100FA-2024/17"},
            // Line ends are left out: the decoder prints a symbol per line.
            {"control characters", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0b\x0c\x0e\x0f\x10"
                                   "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"},
            // Past the 500-pixel work image a fixed size would cut it off.
            {"50 characters", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD"},
        };
        // Each text yields two rows, one horizontal and one turned, with names such as "digits H"
        // and "digits V".
        for (const auto& [name, text] : texts) {
            QTest::addRow("%s H", name) << text << QStringLiteral("H");
            QTest::addRow("%s V", name) << text << QStringLiteral("V");
        }
    }

    void decodesToTheSameText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, orientation);
        const QImage image = build(text, 25, orientation);
        QCOMPARE(m_result, 1);
        const QSize horizontal(Code128::widthFor(int(text.size())), 25);
        // For example, the nine-character text gives 134x25 horizontally and 25x134 turned.
        QCOMPARE(image.size(), orientation == "V" ? horizontal.transposed() : horizontal);
        QVERIFY(onlyBlackAndWhite(image));
        QString error;
        const QStringList read = zbarCode128(image, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // zbarimg prints each symbol as bytes. All these texts are 7-bit, so reading them as
        // Latin-1 gives back the same characters.
        QCOMPARE(read, QStringList{QString::fromLatin1(text)});
    }

    void widthFollowsTheText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("size");
        // Width grows by 11 pixels per character: 46, 57 and 134 for 1, 2 and 9 characters, that
        // is 35 + 11 * n.
        QTest::newRow("9 characters") << QByteArray("050012345") << 25 << QSize(134, 25);
        QTest::newRow("1 character") << QByteArray("7") << 25 << QSize(46, 25);
        // 640 rows is more than the work image holds, yet the barcode must still come out at the
        // full height.
        QTest::newRow("taller than the work image") << QByteArray("AB") << 640 << QSize(57, 640);
    }

    void widthFollowsTheText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, height);
        QFETCH(QSize, size);
        const QImage image = build(text, height);
        QCOMPARE(image.size(), size);
        // Bars run the whole height.
        for (int y = 1; y < image.height(); ++y)
            QVERIFY(image.copy(0, y, size.width(), 1) == image.copy(0, 0, size.width(), 1));
        // With no quiet zone, the first and last columns are bars, so both edges are black.
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(size.width() - 1, 0), qRgb(0, 0, 0));
    }

    void lowerCaseBecomesSpace()
    {
        // Lower-case letters become spaces before encoding, so both texts give identical images
        // and zbarimg reads the spaces back.
        const QImage image = build("Ab1c");
        QCOMPARE(image, build("A 1 "));
        QString error;
        QCOMPARE(zbarCode128(image, error), QStringList{QStringLiteral("A 1 ")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void turnsOnlyForCapitalV_data()
    {
        QTest::addColumn<QString>("orientation");
        QTest::addColumn<bool>("turned");
        QTest::newRow("V") << QStringLiteral("V") << true;
        QTest::newRow("v") << QStringLiteral("v") << false;
        QTest::newRow("H") << QStringLiteral("H") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("VV") << QStringLiteral("VV") << false;
    }

    void turnsOnlyForCapitalV()
    {
        QFETCH(QString, orientation);
        QFETCH(bool, turned);
        // The horizontal build is the reference. Any orientation other than exactly "V" must
        // reproduce it pixel for pixel.
        const QImage flat = build("050012345");
        const QImage image = build("050012345", 25, orientation);
        if (!turned) {
            QCOMPARE(image, flat);
            return;
        }
        QCOMPARE(image.size(), QSize(25, 134));
        // Counter-clockwise: the top right of the bars comes to the top left.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), flat.pixel(flat.width() - 1 - y, x));
    }

    void failureGivesTheErrorImage_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("orientation");
        QTest::newRow("empty text") << QByteArray() << 25 << QStringLiteral("H");
        QTest::newRow("empty text turned") << QByteArray() << 25 << QStringLiteral("V");
        // Empty text, a height of 0 or below, and 2001 characters all send the builder to its
        // 200x50 error image.
        QTest::newRow("zero height") << QByteArray("0500123") << 0 << QStringLiteral("H");
        QTest::newRow("negative height") << QByteArray("0500123") << -3 << QStringLiteral("V");
        QTest::newRow("too long") << QByteArray(2001, 'A') << 25 << QStringLiteral("H");
    }

    void failureGivesTheErrorImage()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, height);
        QFETCH(QString, orientation);
        const QImage image = build(text, height, orientation);
        // The fallback still returns 1, so the caller sees no failure code.
        QCOMPARE(m_result, 1);
        QCOMPARE(image.size(), QSize(200, 50));
        // Grey lettering from (10, 10) on white, nothing else.
        const int grey = countColour(image, qRgb(0x80, 0x80, 0x80));
        // Grey and white together fill all 10000 pixels, so nothing else is drawn. More than 150
        // grey pixels shows that lettering is actually there.
        QCOMPARE(grey + countColour(image, qRgb(255, 255, 255)), 200 * 50);
        QVERIFY2(grey > 150, qPrintable(QString::number(grey)));
        // The top 10 rows and the left 10 columns hold no grey, so the lettering starts at (10,10)
        // or later.
        QCOMPARE(countColour(image.copy(0, 0, 200, 10), qRgb(0x80, 0x80, 0x80)), 0);
        QCOMPARE(countColour(image.copy(0, 0, 10, 50), qRgb(0x80, 0x80, 0x80)), 0);
        QCOMPARE(image.pixel(199, 49), qRgb(255, 255, 255));
    }

    void showTextWritesOverTheTopLeftCorner()
    {
        const QImage plain = build("0500123456");
        // Same size as the plain image, so the text is drawn into the barcode and does not enlarge
        // it.
        const QImage labelled = build("0500123456", 25, "H", true);
        QCOMPARE(labelled.size(), plain.size());
        QVERIFY(labelled != plain);
        // Below the text and to its right the bars are untouched.
        const int below = 20;
        // Rows from 20 down and the 20 rightmost columns must equal the plain image, which bounds
        // where the text may be drawn.
        QCOMPARE(labelled.copy(0, below, plain.width(), 25 - below),
                 plain.copy(0, below, plain.width(), 25 - below));
        QCOMPARE(labelled.copy(plain.width() - 20, 0, 20, 25),
                 plain.copy(plain.width() - 20, 0, 20, 25));
    }

    void leavesNoTemporaryFile()
    {
        QFile stale(tempFile());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left over from a crash");
        stale.close();
        // A barcode, the error image and a turned barcode are each built after the stale file is
        // planted. None of them may leave a file at the temporary name or anywhere in the folder.
        build("0500123");
        QVERIFY(!QFile::exists(tempFile()));
        build("");
        QVERIFY(!QFile::exists(tempFile()));
        build("0500123", 25, "V");
        QVERIFY(!QFile::exists(tempFile()));
        QCOMPARE(QDir(appDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void linkAtTheTemporaryFileIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("barcode") << QByteArray("0500123") << Code128::widthFor(7);
        // The error image is errorWidth wide, so the width tells which branch wrote through the
        // temporary name.
        QTest::newRow("error image") << QByteArray() << int(BarcodeImage::errorWidth);
    }
    void linkAtTheTemporaryFileIsReplaced()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, width);
        // The link lives to the end of the test. The checks confirm the builder wrote nothing
        // through it, left a non-link behind and then removed every file.
        const oz::test::PlantedLink link(tempFile());
        QCOMPARE(build(text).width(), width);
        QVERIFY(link.targetUntouched());
        QVERIFY(!QFileInfo(tempFile()).isSymLink());
        QCOMPARE(QDir(appDir()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList());
    }

    void unwritableDirectoryRaisesFileError()
    {
        // The trailing slash makes the expected message end in the folder plus "_gck.bmp", the
        // temporary name the builder tried to create.
        const QString missing = appDir() + QStringLiteral("no-such-folder/");
        QImage picture;
        try {
            barcodeImage("0500123", picture, 25, false, QStringLiteral("H"), missing);
            QFAIL("no error raised");
        } catch (const Error& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Cannot create file \"") +
                                         QDir::toNativeSeparators(missing) +
                                         QStringLiteral("_gck.bmp\"")),
                     qPrintable(e.text()));
        }
    }
};

// Text is drawn with fonts, which need the GUI application (offscreen).
QTEST_MAIN(TestBarcodeImage)
#include "tst_barcodeimage.moc"
