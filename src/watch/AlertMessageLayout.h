#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;

namespace oz {

// The message wrapped into its area: word-wrapped lines, a new line after
// each carriage return, and what does not fit cut off when drawn.
class AlertMessageLayout
{
public:
    AlertMessageLayout();
    ~AlertMessageLayout();
    AlertMessageLayout(const AlertMessageLayout&) = delete;
    AlertMessageLayout& operator=(const AlertMessageLayout&) = delete;

    void setText(const QString& text, const QFont& font, const QRect& area);
    int lineCount() const;
    // Line `i` as drawn, in window coordinates.
    QRect lineRect(int i) const;
    const QRect& area() const { return m_area; }
    // True over the ink of a visible line, not over the blank area around it.
    bool isOverText(const QPoint& pos) const;
    void draw(QPainter& painter, const QColor& color, bool underlined) const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    QRect m_area;
};

} // namespace oz
