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

// The tray menu; the alert's drop-down button opens the same object.
class TrayMenu : public SkinnedMenu
{
    Q_OBJECT
public:
    TrayMenu();

    // Decide, each time the menu opens, what can be chosen.
    std::function<bool()> overviewVisible;
    std::function<bool()> lastAnnouncedExists;
    void suiPopupMenu1Popup();

    QAction* Poslednnavdom1;
    SkinnedMenu* prehledNovych;
    QAction* poslednden1;
    QAction* posledntidny1;
    QAction* posledntden1;
    SkinnedMenu* prehledVsech;
    QAction* posledntden2;
    QAction* poslednmsc1;
    QAction* vechny1;
    QAction* Nastavenprogramu1;
    QAction* Konecsledovn1;
};

} // namespace oz
