/*
 * Paints the settings window's fixed-size picture into a pixmap. The pixmap is first filled with
 * the cut-out colour, and the body stops 5 pixels short of the right edge, so that strip keeps the
 * colour the window turns into its mask. The body gets a white-to-gold gradient, a 26-pixel footer
 * band, a grey outline, a red heading and two white footer texts.
 */
#include "app/SettingsBackground.h"

#include <QDate>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace oz {

QPixmap settingsBackground()
{
    const int width = settingsSize.width(), height = settingsSize.height(), strip = 5, footer = 26;
    QPixmap pm(width, height);
    pm.fill(QColor(cutOutColour));
    QPainter p(&pm);
    const QRect body(0, 0, width - strip, height);

    QLinearGradient ground(0, 0, 0, height - footer);
    ground.setColorAt(0.0, Qt::white);
    ground.setColorAt(0.45, Qt::white);
    // The gold begins at 45 percent of the 184 pixels above the footer, about 83 pixels down.
    ground.setColorAt(1.0, QColor(0xE6, 0xB8, 0x4A));
    p.fillRect(body.adjusted(0, 0, 0, -footer), ground);

    const QRect band(0, height - footer, width - strip, footer);
    QLinearGradient bandFill(0, band.top(), 0, band.bottom());
    bandFill.setColorAt(0.0, QColor(0xC8, 0x8A, 0x10));
    bandFill.setColorAt(1.0, QColor(0x9B, 0x5E, 0x00));
    p.fillRect(band, bandFill);

    p.setPen(QColor(0x7B, 0x7B, 0x7B));
    // Shrunk by one so the 1-pixel outline falls inside the body rather than on the strip.
    p.drawRect(body.adjusted(0, 0, -1, -1));

    QFont heading(QStringLiteral("Tahoma"));
    heading.setPixelSize(13);
    heading.setBold(true);
    p.setFont(heading);
    p.setPen(QColor(0xCC, 0x00, 0x00));
    p.drawText(QRect(12, 6, 180, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Nastavení parametrů"));

    QFont small(QStringLiteral("Tahoma"));
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(Qt::white);
    p.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("© LORKAN %1").arg(QDate::currentDate().year()));
    p.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Oznamky"));
    return pm;
}

} // namespace oz
