#include "app/TrayIcon.h"

#include "app/ProgramIcon.h"

#include <QSystemTrayIcon>

namespace oz {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), m_tray(new QSystemTrayIcon(this)), m_icon(ProgramIcon::icon()),
      m_empty(ProgramIcon::emptyIcon())
{
    m_tray->setIcon(m_icon);
    setToolTip(startToolTip);
    m_blinkTimer.setInterval(1000);
    connect(&m_blinkTimer, &QTimer::timeout, this, &TrayIcon::blinkStep);
    // A login may bring the desktop's panel up after the program: keep
    // looking for the tray until it is there, then show the icon at once.
    m_trayWatch.setInterval(1000);
    connect(&m_trayWatch, &QTimer::timeout, this, &TrayIcon::waitForTray);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
    else
        m_trayWatch.start();
}

TrayIcon::~TrayIcon()
{
    m_tray->hide();
}

void TrayIcon::waitForTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_trayWatch.stop();
    m_tray->show();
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
    m_tray->setToolTip(fitted);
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
        m_tray->setIcon(m_icon);
    }
}

void TrayIcon::blinkStep()
{
    m_showingIcon = !m_showingIcon;
    m_tray->setIcon(m_showingIcon ? m_icon : m_empty);
}

} // namespace oz
