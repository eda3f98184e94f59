/*
 * Gives the program's menus their look and builds the tray menu from them. SkinnedMenu loads its
 * style sheet only when it first opens, then paints a coloured bar and separator lines over what
 * QMenu draws. TrayMenu adds its actions and two submenus. Each time it opens, it asks its two
 * callbacks which entries can be chosen.
 */
#include "ui/TrayMenu.h"

#include <QPaintEvent>
#include <QPainter>

namespace oz {

namespace {

// This is the bar's width in pixels; the style sheet's margin-left of 26px on items and separators
// keeps their content clear of it.
const int kBarWidth = 26;

// An item's height here is inside its one-pixel frame: 19 + 2 = 21.
const char* kMenuStyle = R"(
QMenu { background: #DBDBDB; border: 1px solid #800000; padding: 0; }
QMenu::item { height: 19px; padding: 0 22px 0 8px; margin-left: 26px; color: black;
              background: transparent; border: 1px solid transparent; }
QMenu::item:selected { background: #FFC246; border: 1px solid #FF8000; color: white; }
QMenu::item:disabled { color: #848284; }
QMenu::item:disabled:selected { background: transparent; border: 1px solid transparent; }
QMenu::separator { height: 5px; margin-left: 26px; }
QMenu::right-arrow { width: 8px; height: 8px; right: 6px; }
)";

} // namespace

SkinnedMenu::SkinnedMenu(const QString& title, QWidget* parent) : QMenu(title, parent)
{
    // The style sheet machinery costs a resident program about a megabyte;
    // it is taken on when the menu first opens, before it is measured.
    connect(this, &QMenu::aboutToShow, this, &SkinnedMenu::applySkin);
}

void SkinnedMenu::applySkin()
{
    // aboutToShow fires on every opening, and this flag keeps the style sheet from being set more
    // than once.
    if (m_skinned)
        return;
    m_skinned = true;
    setStyleSheet(QString::fromLatin1(kMenuStyle));
}

void SkinnedMenu::paintEvent(QPaintEvent* event)
{
    // QMenu draws the styled items first; the bar and the lines are painted over that result.
    QMenu::paintEvent(event);
    QPainter p(this);
    // The bar starts at (1, 1) and is two pixels shorter than the menu, so the one-pixel border
    // stays visible around it.
    p.fillRect(QRect(1, 1, kBarWidth, height() - 2), QColor(0xFF, 0x9E, 0x3E));
    // separator lines across the item area
    p.setPen(QColor(0x84, 0x82, 0x84));
    for (QAction* a : actions()) {
        if (!a->isSeparator())
            continue;
        const QRect r = actionGeometry(a);
        const int y = r.center().y();
        // Each line runs from 4 pixels right of the bar to 4 pixels before the right edge, through
        // the vertical centre of the separator's geometry.
        p.drawLine(kBarWidth + 4, y, width() - 4, y);
    }
}

TrayMenu::TrayMenu()
{
    setObjectName(QStringLiteral("suiPopupMenu1"));
    // Adds an action with the given text and sets its objectName, returning the action so the
    // accessor fields can hold it.
    const auto add = [](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_lastAnnounced = add(this, "Poslednnavdom1", QStringLiteral("Poslední na vědomí"));
    // The submenus have this menu as their Qt parent, so they are deleted with it.
    m_newMenu = new SkinnedMenu(QStringLiteral("Přehled nových"), this);
    m_newLastDay = add(m_newMenu, "poslednden1", QStringLiteral("za poslední den"));
    m_newLast3Days = add(m_newMenu, "posledntidny1", QStringLiteral("za poslední 3 dny"));
    m_newLastWeek = add(m_newMenu, "posledntden1", QStringLiteral("za poslední týden"));
    addMenu(m_newMenu);
    m_allMenu = new SkinnedMenu(QStringLiteral("Přehled všech"), this);
    m_allLastWeek = add(m_allMenu, "posledntden2", QStringLiteral("za poslední týden"));
    m_allLastMonth = add(m_allMenu, "poslednmsc1", QStringLiteral("za poslední měsíc"));
    m_allNotices = add(m_allMenu, "vechny1", QStringLiteral("všechny"));
    addMenu(m_allMenu);
    addSeparator();
    m_watchSettings = add(this, "Nastavenprogramu1", QStringLiteral("Nastavení sledování"));
    addSeparator();
    m_endWatching = add(this, "Konecsledovn1", QStringLiteral("Konec sledování"));
    // This is connected after SkinnedMenu's own aboutToShow handler, so the skin is applied first;
    // both run on every opening.
    connect(this, &QMenu::aboutToShow, this, &TrayMenu::suiPopupMenu1Popup);
}

void TrayMenu::suiPopupMenu1Popup()
{
    // An unset callback counts as false: the two overview submenus stay enabled and the
    // last-announced entry is disabled.
    const bool overview = overviewVisible && overviewVisible();
    m_newMenu->menuAction()->setEnabled(!overview);
    m_allMenu->menuAction()->setEnabled(!overview);
    m_lastAnnounced->setEnabled(lastAnnouncedExists && lastAnnouncedExists());
}

} // namespace oz
