#include "report/BarcodeImage.h"

#include "platform/Fonts.h"
#include "platform/TextCodec.h"
#include "report/BmpFile.h"
#include "report/BmpTurn.h"
#include "report/Code128.h"

#include <QFile>
#include <QPainter>
#include <cstring>

namespace oz {

namespace {

constexpr int workSide = 500;
// Far beyond any document number; keeps the image within memory.
constexpr qsizetype maxCharacters = 2000;

// Bars as tall as the work image, so any requested height can be cut from it.
void drawBars(QImage& work, const QByteArray& modules)
{
    auto* first = reinterpret_cast<QRgb*>(work.scanLine(0));
    for (int x = 0; x < modules.size(); ++x)
        first[x] = modules[x] ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    const size_t bytes = size_t(modules.size()) * sizeof(QRgb);
    for (int y = 1; y < work.height(); ++y)
        std::memcpy(work.scanLine(y), first, bytes);
}

void drawText(QImage& work, const QByteArray& text)
{
    Fonts::ensureWindowsFonts();
    QPainter p(&work);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setPen(Qt::black);
    p.drawText(QPoint(0, p.fontMetrics().ascent()), TextCodec::cp1250().decode(text));
}

QImage errorImage(const QImage& work)
{
    Fonts::ensureWindowsFonts();
    QImage image = work.isNull()
                       ? QImage()
                       : work.copy(0, 0, BarcodeImage::errorWidth, BarcodeImage::errorHeight);
    if (image.isNull()) {
        image = QImage(BarcodeImage::errorWidth, BarcodeImage::errorHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
    }
    QPainter p(&image);
    QFont font(QStringLiteral("Tahoma"), 10);
    font.setBold(true);
    // Plain pixels of the one grey, as on a bitmap of the platform.
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(QColor(0x80, 0x80, 0x80));
    const QString text = QStringLiteral("CHYBA ČÁR.KODU");
    // The text cell starts at (10, 10); the carons rise above this font's
    // ascent, and the cell must hold them as it does on the platform.
    const QFontMetrics metrics = p.fontMetrics();
    const int ascent = qMax(metrics.ascent(), -metrics.tightBoundingRect(text).top());
    p.drawText(QPoint(10, 10 + ascent), text);
    return image;
}

} // namespace

QString BarcodeImage::tempFileName()
{
    return QStringLiteral("_gck.bmp");
}

int barcodeImage(const QByteArray& text, QImage& picture, int height, bool showText,
                 const QString& orientation, const QString& appDir)
{
    const QString tempFile = appDir + BarcodeImage::tempFileName();
    // Gone afterwards whatever happens, a half-written file included.
    struct Remove
    {
        const QString& path;
        ~Remove() { QFile::remove(path); }
    } remove{tempFile};

    bool failed = text.isEmpty() || text.size() > maxCharacters || height < 1;
    const int width = failed ? 0 : Code128::widthFor(int(text.size()));

    // Large enough for any barcode and height: a fixed 500 x 500 would cut off
    // the end of a long text or leave a tall image partly undrawn.
    QImage work(qMax(workSide, width), qMax(workSide, height), QImage::Format_RGB32);
    if (work.isNull()) {
        failed = true;
    } else {
        work.fill(Qt::white);
        if (!failed) {
            drawBars(work, Code128::modulesA(text));
            if (showText)
                drawText(work, text);
        }
    }

    if (!failed) {
        try {
            QImage result = work.copy(0, 0, width, height);
            if (result.isNull())
                throw BmpError(QStringLiteral("Out of memory"));
            if (orientation == QLatin1String("V"))
                result = turnImage90(result, BarcodeImage::displayBits);
            BmpFile::save(result, BarcodeImage::displayBits, tempFile);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    if (failed)
        BmpFile::save(errorImage(work), BarcodeImage::displayBits, tempFile);

    picture = BmpFile::load(tempFile);
    return 1;
}

} // namespace oz
