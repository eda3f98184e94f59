#pragma once

#include "watch/WatchSettings.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace oz {

class ErrorReporter;
class NumberField;
class WindowPlacementStorage;

// The main window made visible: the watch settings. Its fields are where
// the current settings live. The controls are made when the window is first
// shown; until then the values wait in the window itself.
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

    void setVisible(bool visible) override;

    // The controls, null until the window is first shown.
    QLineEdit* dealersField() const { return m_dealers; }     // "pro dealera"
    NumberField* branchField() const { return m_branch; }     // "pro skupinu"
    QLineEdit* pcsField() const { return m_pcs; }             // "pro číslo PC"
    NumberField* intervalField() const { return m_interval; } // "interval vteřin"
    QCheckBox* soundBox() const { return m_sound; }           // "přehrát zvuk"
    QPushButton* saveButton() const { return m_save; }        // "uložit"
    QPushButton* cancelButton() const { return m_cancel; }    // "storno"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Values
    {
        QString dealer, branch, pc, interval;
        bool sound;
    };
    Values values() const;
    void setValues(const Values& v);
    void FormShow();
    void suiSpinEdit1Exit(QLineEdit* field);
    void buildControls();
    void applyLook();

    WindowPlacementStorage& m_storage;
    const ErrorReporter& m_errors;
    QLineEdit* m_dealers = nullptr;    // suiSpinEdit1
    NumberField* m_branch = nullptr;   // suiSpinEdit2
    QLineEdit* m_pcs = nullptr;        // suiSpinEdit3
    NumberField* m_interval = nullptr; // suiSpinEdit4
    QCheckBox* m_sound = nullptr;      // suiCheckBox1
    QPushButton* m_save = nullptr;     // suiButton2
    QPushButton* m_cancel = nullptr;   // suiButton1
    // the fields' values while there are no controls yet
    Values m_held{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                  QStringLiteral("60"), true};
    std::vector<QLabel*> m_labels;
    QPixmap m_background;
    Values m_snapshot{};
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace oz
