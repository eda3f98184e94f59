/*
 * Test helpers that run host command-line tools and read Code 128 symbols back with zbarimg.
 * runTool resolves the program through hostTool, runs it with runHostProgram and passes back its
 * output along with any error text. The file overload of zbarCode128 splits zbarimg's output into
 * one text per line. The image overload first renders the image onto an enlarged white label in a
 * temporary folder, then hands that file to the file overload.
 */
#include "ExternalTools.h"

#include "HostProcess.h"
#include "HostTools.h"

#include <QPainter>
#include <QTemporaryDir>

namespace oz::test {

QByteArray runTool(const QString& program, const QStringList& arguments, QString& error)
{
    QByteArray out;
    error = runHostProgram(hostTool(program), arguments, &out, 120000);
    return out;
}

QStringList zbarCode128(const QString& imageFile, QString& error)
{
    const QByteArray out =
        runTool(QStringLiteral("zbarimg"),
                {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                 QStringLiteral("-Scode128.enable"), imageFile},
                error);
    // zbarimg ends each symbol with a newline, so the trailing empty piece is dropped. Empty
    // output splits into a single empty string, which becomes an empty list.
    QStringList texts = QString::fromLatin1(out).split(u'\n');
    if (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    return texts;
}

QStringList zbarCode128(const QImage& image, QString& error)
{
    constexpr int scale = 3;
    constexpr int margin = 40;
    // For example, a 134x25 barcode becomes a 482x155 label: 134*3+80 by 25*3+80.
    QImage label(image.width() * scale + 2 * margin, image.height() * scale + 2 * margin,
                 QImage::Format_RGB32);
    label.fill(Qt::white);
    {
        QPainter p(&label);
        p.drawImage(QRect(margin, margin, image.width() * scale, image.height() * scale), image);
    }
    // The folder and its file are deleted when this function returns, which is after the nested
    // call has let zbarimg read the file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("label.png"));
    if (!label.save(file)) {
        error = QStringLiteral("cannot write ") + file;
        return {};
    }
    return zbarCode128(file, error);
}

} // namespace oz::test
