#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace oz {

// A text field for a whole number with small up and down buttons. Typing
// takes only digits and the minus sign; the arrows step by one within the
// limits; leaving the field pulls a number outside the limits to the
// nearest one. Any text may still be set from outside.
class NumberField : public QWidget
{
    Q_OBJECT
public:
    // lower > upper: no limits
    NumberField(int lower, int upper, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    int value() const;
    void stepBy(int delta);
    QLineEdit* lineEdit() const { return m_edit; }

    // A refused key; the platform's beep unless replaced.
    std::function<void()> beep;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_lower;
    int m_upper;
    QLineEdit* m_edit;
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace oz
