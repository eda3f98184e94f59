// The icon built into oznamky.exe (src/app/oznamky.ico) is the program's own
// drawing at each of its sizes. When the drawing changes this test fails and
// leaves the new icon file beside it to copy over.
#include "app/ProgramIcon.h"

#include <QBuffer>
#include <QDataStream>
#include <QImageReader>
#include <QtTest>

namespace {

const int sizes[] = {16, 24, 32, 48};

// An icon file of PNG images, one directory entry each.
QByteArray iconFile()
{
    QList<QByteArray> pngs;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        oz::ProgramIcon::image(size).convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
        pngs << png;
    }
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(pngs.size());
    quint32 offset = 6 + 16 * quint32(pngs.size());
    for (int i = 0; i < pngs.size(); ++i) {
        out << quint8(sizes[i]) << quint8(sizes[i]) << quint8(0) << quint8(0) << quint16(1)
            << quint16(32) << quint32(pngs[i].size()) << offset;
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        out.writeRawData(png.constData(), int(png.size()));
    return file;
}

// Raster painting may round a channel differently between builds of Qt.
bool sameImage(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (qAbs(qAlpha(p) - qAlpha(q)) > 2 || qAbs(qRed(p) - qRed(q)) > 2 ||
                qAbs(qGreen(p) - qGreen(q)) > 2 || qAbs(qBlue(p) - qBlue(q)) > 2)
                return false;
        }
    return true;
}

} // namespace

class TestProgramIcon : public QObject
{
    Q_OBJECT
private slots:
    void fileIsTheDrawing()
    {
        QImageReader reader(QStringLiteral(OZ_SOURCE_DIR "/src/app/oznamky.ico"), "ico");
        QList<QImage> images;
        for (int i = 0; i < reader.imageCount(); ++i) {
            reader.jumpToImage(i);
            images << reader.read();
        }
        bool same = images.size() == int(std::size(sizes));
        for (int i = 0; same && i < images.size(); ++i)
            same = sameImage(images[i], oz::ProgramIcon::image(sizes[i]));
        if (!same) {
            QFile out(QStringLiteral("oznamky.ico"));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(iconFile());
            QFAIL(
                qPrintable(QStringLiteral("src/app/oznamky.ico is not the drawing; copy %1 over it")
                               .arg(QFileInfo(out).absoluteFilePath())));
        }
    }
};

QTEST_MAIN(TestProgramIcon)
#include "tst_programicon.moc"
