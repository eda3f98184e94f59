/*
 * Lays a message out once per setText and then answers line rectangles, hit tests and drawing from
 * that cached QTextLayout. Until setText runs, the constructor's layout holds no text, so
 * lineCount is 0 and isOverText is false. Line positions are kept relative to the area's top-left
 * corner, and each query shifts them into window coordinates by that corner.
 */
#include "watch/AlertMessageLayout.h"

#include "watch/AlertLook.h"

#include <QPainter>
#include <QTextOption>

namespace oz {

AlertMessageLayout::AlertMessageLayout() : m_layout(std::make_unique<QTextLayout>()) {}

AlertMessageLayout::~AlertMessageLayout() = default;

void AlertMessageLayout::setText(const QString& text, const QFont& font, const QRect& area)
{
    m_area = area;
    m_layout = std::make_unique<QTextLayout>(AlertLook::withLineBreaks(text), font);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    // Lines stack from y = 0 at their own heights and may run below the area; the clip set in draw
    // cuts off what does not fit.
    qreal y = 0;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
}

int AlertMessageLayout::lineCount() const
{
    return m_layout->lineCount();
}

QRect AlertMessageLayout::lineRect(int i) const
{
    return m_layout->lineAt(i).naturalTextRect().translated(m_area.topLeft()).toAlignedRect();
}

bool AlertMessageLayout::isOverText(const QPoint& pos) const
{
    if (!m_area.contains(pos))
        return false;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        // naturalTextRect covers only the line's ink width, so the blank to the right of a short
        // line does not count as text.
        const QRectF ink = m_layout->lineAt(i).naturalTextRect().translated(m_area.topLeft());
        if (ink.contains(pos))
            return true;
    }
    return false;
}

void AlertMessageLayout::draw(QPainter& painter, const QColor& color, bool underlined) const
{
    painter.save();
    painter.setClipRect(m_area);
    painter.setPen(color);
    QList<QTextLayout::FormatRange> formats;
    if (underlined) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(m_layout->text().size());
        range.format.setFontUnderline(true);
        range.format.setForeground(color);
        formats.append(range);
    }
    m_layout->draw(&painter, m_area.topLeft(), formats);
    painter.restore();
}

} // namespace oz
