#pragma once

#include "watch/WatchSettings.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace oz {

class ErrorReporter;
class NumberField;
class WindowPlacementStorage;

// The main window made visible: the watch settings. Its fields are where
// the current settings live.
class SettingsWindow : public QWidget, public WatchSettings
{
    Q_OBJECT
public:
    SettingsWindow(WindowPlacementStorage& storage, const ErrorReporter& errors);

    QString dealerText() const override;
    QString branchText() const override;
    QString pcText() const override;
    bool soundOn() const override;
    QString intervalText() const override;

    void setDealerText(const QString& t);
    void setBranchText(const QString& t);
    void setPcText(const QString& t);
    void setSoundOn(bool on);
    void setIntervalText(const QString& t);

    // "Nastavení sledování"
    void Nastavenprogramu1Click();
    // "uložit" and "storno"
    void suiButton2Click();
    void suiButton1Click();

    QLineEdit* suiSpinEdit1;   // dealer list
    NumberField* suiSpinEdit2; // branch
    QLineEdit* suiSpinEdit3;   // PC list
    NumberField* suiSpinEdit4; // poll interval
    QCheckBox* suiCheckBox1;   // sound
    QPushButton* suiButton2;   // uložit
    QPushButton* suiButton1;   // storno

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Snapshot
    {
        QString dealer, branch, pc, interval;
        bool sound;
    };
    void FormShow();
    void suiSpinEdit1Exit(QLineEdit* field);
    void buildControls();

    WindowPlacementStorage& m_storage;
    const ErrorReporter& m_errors;
    QPixmap m_background;
    Snapshot m_snapshot{};
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace oz
