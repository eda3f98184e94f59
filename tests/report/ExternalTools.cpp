#include "ExternalTools.h"

#include "HostTools.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace oz::test {

QByteArray runTool(const QString& program, const QStringList& arguments, QString& error)
{
    QStringList hostArguments;
    for (const QString& a : arguments)
        hostArguments << hostPath(a);
    QProcess process;
    process.start(hostTool(program), hostArguments);
    if (!process.waitForStarted(30000)) {
        error = program + QStringLiteral(" did not start: ") + process.errorString();
        return {};
    }
    process.closeWriteChannel();
    process.waitForFinished(120000);
    const QByteArray out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        error = program + QStringLiteral(" failed (%1): ").arg(process.exitCode()) +
                QString::fromLocal8Bit(process.readAllStandardError());
    return out;
}

QStringList zbarCode128(const QString& imageFile, QString& error)
{
    const QByteArray out =
        runTool(QStringLiteral("zbarimg"),
                {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                 QStringLiteral("-Scode128.enable"), imageFile},
                error);
    QStringList texts = QString::fromLatin1(out).split(u'\n');
    if (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    return texts;
}

QStringList zbarCode128(const QImage& image, QString& error)
{
    constexpr int scale = 3;
    constexpr int margin = 40;
    QImage label(image.width() * scale + 2 * margin, image.height() * scale + 2 * margin,
                 QImage::Format_RGB32);
    label.fill(Qt::white);
    {
        QPainter p(&label);
        p.drawImage(QRect(margin, margin, image.width() * scale, image.height() * scale), image);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("label.png"));
    if (!label.save(file)) {
        error = QStringLiteral("cannot write ") + file;
        return {};
    }
    return zbarCode128(file, error);
}

} // namespace oz::test
