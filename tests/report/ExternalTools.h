#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace oz::test {

// Runs a command-line tool to the end. A tool that is missing or fails sets
// `error` and returns what it printed so far.
QByteArray runTool(const QString& program, const QStringList& arguments, QString& error);

// The Code 128 symbols zbarimg reads in an image file, one text per symbol.
QStringList zbarCode128(const QString& imageFile, QString& error);

// The same for an image in memory. Our barcodes carry no quiet zone and one
// pixel per module, so the image is enlarged three times and set on a white
// margin first, as a label printer would.
QStringList zbarCode128(const QImage& image, QString& error);

} // namespace oz::test
