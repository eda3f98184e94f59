#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace oz {

// Builds the Code 128 (code set A) image of `text` into `picture`: one pixel
// per module, black bars on white, `height` pixels high, no quiet zone.
// `showText` writes the text over the top left corner of the bars;
// orientation "V" (exactly) turns the image 90 degrees counter-clockwise.
// A barcode that cannot be made (empty text, more than 2000 characters, a
// height below 1) gives the error image "CHYBA ČÁR.KODU", 200 x 50.
// The image travels through "_gck.bmp" in `appDir` (the Application
// directory, with a trailing separator), which is removed afterwards.
// Returns 1; only a failure to write or read that file raises Error.
int barcodeImage(const QByteArray& text, QImage& picture, int height, bool showText,
                 const QString& orientation, const QString& appDir);

namespace BarcodeImage {
// The depth of the temporary file and of the turn: that of a true-colour
// display.
constexpr int displayBits = 24;
constexpr int errorWidth = 200;
constexpr int errorHeight = 50;
QString tempFileName();
} // namespace BarcodeImage

} // namespace oz
