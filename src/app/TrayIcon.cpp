#include "app/TrayIcon.h"

#include "app/ProgramIcon.h"
#include "platform/PlainText.h"

#include <QSystemTrayIcon>

namespace oz {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), m_tray(new QSystemTrayIcon(this)), m_icon(ProgramIcon::icon()),
      m_awayIcon(ProgramIcon::awayIcon()), m_empty(ProgramIcon::emptyIcon())
{
    m_tray->setIcon(m_icon);
    setToolTip(startToolTip);
    m_blinkTimer.setInterval(1000);
    connect(&m_blinkTimer, &QTimer::timeout, this, &TrayIcon::blinkStep);
    // Shown even when there is no tray yet (a login may bring the desktop's
    // panel up after the program): Qt watches for the tray and puts the icon
    // in as soon as one appears, and again after a panel has restarted,
    // without a timer of ours waking the program.
    m_tray->show();
}

TrayIcon::~TrayIcon()
{
    m_tray->hide();
}

bool TrayIcon::isVisibleInTray() const
{
    return m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setContextMenu(QMenu* menu)
{
    m_tray->setContextMenu(menu);
}

void TrayIcon::setToolTip(const QString& text)
{
    const QString fitted = text.left(63);
    if (fitted == m_toolTip)
        return;
    m_toolTip = fitted;
    m_tray->setToolTip(PlainText::forToolTip(fitted));
}

void TrayIcon::setBlinking(bool on)
{
    if (on) {
        if (!m_blinkTimer.isActive())
            m_blinkTimer.start();
        return;
    }
    m_blinkTimer.stop();
    if (!m_showingIcon) {
        m_showingIcon = true;
        m_tray->setIcon(steadyIcon());
    }
}

void TrayIcon::setServerAway(bool away)
{
    if (away == m_away)
        return;
    m_away = away;
    if (away)
        setBlinking(false);
    m_showingIcon = true;
    m_tray->setIcon(steadyIcon());
    setToolTip(away ? awayToolTip : startToolTip);
}

void TrayIcon::blinkStep()
{
    m_showingIcon = !m_showingIcon;
    m_tray->setIcon(m_showingIcon ? steadyIcon() : m_empty);
}

} // namespace oz
