/*
 * Keeps a whole number in a line edit with two auto-repeating arrow buttons, under limits shared
 * by reading, stepping and leaving the field. The buttons and the Up and Down keys all go through
 * stepBy, which reads value(), adds the step and clamps. The event filter on the edit refuses
 * characters FieldRules does not accept and, when the focus leaves, rewrites the text clamped to
 * the limits.
 */
#include "app/NumberField.h"

#include "app/FieldRules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <climits>

namespace oz {

NumberField::NumberField(int lower, int upper, QWidget* parent)
    : QWidget(parent), m_lower(lower), m_upper(upper), m_edit(new QLineEdit(this)),
      m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    // The platform beep is only the default; eventFilter checks for an empty function before
    // calling it, so a caller may replace or clear it.
    beep = [] { QApplication::beep(); };
    m_edit->installEventFilter(this);
    for (QToolButton* b : {m_up, m_down}) {
        // Without focus, clicking an arrow leaves the typing cursor in the edit.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    setFocusProxy(m_edit);
}

QString NumberField::text() const
{
    return m_edit->text();
}

void NumberField::setText(const QString& text)
{
    m_edit->setText(text);
}

int NumberField::value() const
{
    // When there are no limits, 0 is passed in place of m_lower, which would mean nothing then.
    return FieldRules::numberValue(text(), m_lower > m_upper ? 0 : m_lower);
}

void NumberField::stepBy(int delta)
{
    // Widened to 64 bits so INT_MAX + 1 cannot overflow; with no limits the second clamp keeps
    // 2147483647 stepping up at 2147483647.
    qint64 v = qint64(value()) + delta;
    if (m_lower <= m_upper)
        v = std::clamp<qint64>(v, m_lower, m_upper);
    v = std::clamp<qint64>(v, INT_MIN, INT_MAX);
    m_edit->setText(QString::number(v));
}

void NumberField::resizeEvent(QResizeEvent*)
{
    const int buttonWidth = 13;
    // For a height of 19 the up arrow gets 9 pixels and the down arrow the remaining 10.
    const int half = height() / 2;
    m_edit->setGeometry(0, 0, width() - buttonWidth, height());
    m_up->setGeometry(width() - buttonWidth, 0, buttonWidth, half);
    m_down->setGeometry(width() - buttonWidth, half, buttonWidth, height() - half);
}

bool NumberField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                stepBy(key->key() == Qt::Key_Up ? 1 : -1);
                // Swallowed so the line edit does not also move its cursor.
                return true;
            }
            const QString t = key->text();
            if (!t.isEmpty() && !FieldRules::acceptsCharacter(t.front())) {
                if (beep)
                    beep();
                // Returning true drops the key, so the character never reaches the edit.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && m_lower <= m_upper &&
                   FieldRules::leavesField(static_cast<QFocusEvent*>(event)->reason())) {
            // Runs only when limits exist and the focus reason counts as leaving the field.
            m_edit->setText(FieldRules::clampedText(text(), m_lower, m_upper));
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace oz
