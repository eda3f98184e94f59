#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace oz::test {

// The StatusNotifierItem tray as its host sees it: the items registered with
// the session's org.kde.StatusNotifierWatcher, their properties and their
// menus (com.canonical.dbusmenu). Talks over a connection of its own, so the
// calls go through the bus like a panel's, and waits for replies with the
// event loop running, so an item in this very process can answer.
class SniHost
{
public:
    struct Item
    {
        QString service;
        QString path;
        bool isNull() const { return service.isEmpty(); }
    };
    struct Pixmap
    {
        int width = 0;
        int height = 0;
        QByteArray argb; // ARGB32 in network byte order
    };
    struct ToolTip
    {
        QString title;
        QString text;
    };
    struct MenuNode
    {
        int id = 0;
        QVariantMap properties;
        QList<MenuNode> children;
        QString label() const { return properties.value(QStringLiteral("label")).toString(); }
        bool separator() const
        {
            return properties.value(QStringLiteral("type")).toString() == u"separator";
        }
        bool enabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
        bool visible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
        // The visible entries' labels, "-" for a separator.
        QStringList texts() const;
        // The first visible entry with this label (null id 0 when none).
        MenuNode child(const QString& label) const;
    };

    SniHost();
    ~SniHost();

    bool watcherRunning();
    bool hostRegistered();
    QStringList registeredItems();
    // The item registered by the process with this id, if any.
    Item itemOfProcess(qint64 pid);
    int itemCountOfProcess(qint64 pid);

    QVariant property(const Item& item, const QString& name);
    QList<Pixmap> iconPixmaps(const Item& item);
    ToolTip toolTip(const Item& item);
    // What the host does before it shows the menu; then the menu itself.
    bool aboutToShow(const Item& item, int id = 0);
    MenuNode menu(const Item& item);
    // A click on a menu entry, as the host reports it.
    void click(const Item& item, int id);

    // The program's picture (its green arrow) in any of the pixmaps?
    static bool showsPicture(const QList<Pixmap>& pixmaps);
    // Anything at all drawn in them?
    static bool anythingDrawn(const QList<Pixmap>& pixmaps);
    // The same tests on a screen shot.
    static bool showsPicture(const QImage& image, const QRect& area);

    // A reply, or an error message after a few seconds.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {});

private:
    QString menuPath(const Item& item);
    QDBusConnection m_bus;
};

// The session the test runs in (scripts/test-session.sh).
namespace Session {
// The whole screen as the X server or the compositor shows it.
QImage screenshot();
// Keeps a picture for people to look at when OZ_TEST_SHOTS_DIR names a
// folder; does nothing otherwise.
void keepShot(const QImage& image, const QString& name);
} // namespace Session

} // namespace oz::test
