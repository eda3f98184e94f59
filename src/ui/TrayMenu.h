#pragma once

#include <QMenu>
#include <functional>

namespace oz {

// A menu in the program's look: a 26-pixel orange bar on the left, grey
// ground, the chosen item in gold with an orange frame and white text.
class SkinnedMenu : public QMenu
{
    Q_OBJECT
public:
    explicit SkinnedMenu(const QString& title = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applySkin();
    bool m_skinned = false;
};

// The tray menu; the alert's drop-down button opens the same object. Its
// actions keep their component names as objectName.
class TrayMenu : public SkinnedMenu
{
    Q_OBJECT
public:
    TrayMenu();

    // Decide, each time the menu opens, what can be chosen.
    std::function<bool()> overviewVisible;
    std::function<bool()> lastAnnouncedExists;
    void suiPopupMenu1Popup();

    QAction* lastAnnounced() const { return m_lastAnnounced; } // "Poslední na vědomí"
    QMenu* newMenu() const { return m_newMenu; }               // "Přehled nových"
    QAction* newLastDay() const { return m_newLastDay; }       // "za poslední den"
    QAction* newLast3Days() const { return m_newLast3Days; }   // "za poslední 3 dny"
    QAction* newLastWeek() const { return m_newLastWeek; }     // "za poslední týden"
    QMenu* allMenu() const { return m_allMenu; }               // "Přehled všech"
    QAction* allLastWeek() const { return m_allLastWeek; }     // "za poslední týden"
    QAction* allLastMonth() const { return m_allLastMonth; }   // "za poslední měsíc"
    QAction* allNotices() const { return m_allNotices; }       // "všechny"
    QAction* watchSettings() const { return m_watchSettings; } // "Nastavení sledování"
    QAction* endWatching() const { return m_endWatching; }     // "Konec sledování"

private:
    QAction* m_lastAnnounced; // Poslednnavdom1
    SkinnedMenu* m_newMenu;
    QAction* m_newLastDay;   // poslednden1
    QAction* m_newLast3Days; // posledntidny1
    QAction* m_newLastWeek;  // posledntden1
    SkinnedMenu* m_allMenu;
    QAction* m_allLastWeek;   // posledntden2
    QAction* m_allLastMonth;  // poslednmsc1
    QAction* m_allNotices;    // vechny1
    QAction* m_watchSettings; // Nastavenprogramu1
    QAction* m_endWatching;   // Konecsledovn1
};

} // namespace oz
