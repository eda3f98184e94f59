#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

class QMenu;
class QSystemTrayIcon;

namespace oz {

// The program's only presence on the desktop: its icon in the tray, with the
// count of the last announcement in the tooltip, blinking until the next
// poll, and the tray menu on a right click.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setContextMenu(QMenu* menu);
    // Sent to the tray only when it differs; the tray has room for 63
    // characters.
    void setToolTip(const QString& text);
    QString toolTip() const { return m_toolTip; }
    void setBlinking(bool on);
    // The server cannot be reached: another picture and its own tooltip,
    // until the first good poll.
    void setServerAway(bool away);
    bool serverAway() const { return m_away; }
    bool blinking() const { return m_blinkTimer.isActive(); }
    // true while the program's picture (not the empty one) is showing
    bool showingIcon() const { return m_showingIcon; }
    bool isVisibleInTray() const;
    QSystemTrayIcon* trayIcon() const { return m_tray; }

    static inline const QString startToolTip = QStringLiteral("Vorna05 - na vědomí");
    static inline const QString awayToolTip =
        QStringLiteral("Vorna05 - na vědomí - spojení s SQL přerušeno");

private:
    void blinkStep();

    QSystemTrayIcon* m_tray;
    const QIcon& steadyIcon() const { return m_away ? m_awayIcon : m_icon; }

    QIcon m_icon;
    QIcon m_awayIcon;
    QIcon m_empty;
    bool m_away = false;
    QString m_toolTip;
    bool m_showingIcon = true;
    QTimer m_blinkTimer;
};

} // namespace oz
