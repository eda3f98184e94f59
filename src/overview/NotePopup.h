#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QSlider;

namespace oz {

class ErrorReporter;
class WindowPlacementStorage;

// The small translucent window that shows a whole cell of the overview
// beside the pointer, and closes by itself after five seconds. Its opacity
// is the slider's position, kept in the program INI file.
class NotePopup : public QWidget
{
    Q_OBJECT
public:
    NotePopup(WindowPlacementStorage& storage, const ErrorReporter& errors);

    // Shows the text with its left edge at x (or ending there when the
    // screen is too narrow) and its top at y.
    void showText(const QString& text, const QPoint& anchor);
    bool isShowing() const { return isVisible(); }
    void closePopup();
    bool closeTimerRunning() const { return m_closeTimer.isActive(); }

    // The parts tests look at.
    QLabel& textLabel() { return *m_text; }
    // "průhlednost": the popup's opacity, 155 to 255
    QSlider& opacitySlider() { return *m_opacity; }
    const QTimer& closeTimer() const { return m_closeTimer; }

    static constexpr int popupWidth = 200;
    static constexpr int popupHeight = 100;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void suiTrackBar1Change(int position);
    WindowPlacementStorage& m_storage;
    const ErrorReporter& m_errors;
    QLabel* m_text;      // Label1
    QSlider* m_opacity;  // suiTrackBar1
    QTimer m_closeTimer; // Timer1
};

} // namespace oz
