/*
 * Lets a test act as a tray host over a private session-bus connection named "oz-test-sni-host":
 * it finds items through the StatusNotifierWatcher, reads their properties and drives their
 * dbusmenu menus. Every D-Bus request goes through call(), which waits with the event loop
 * running, so an item in the test's own process can answer. Property reads go through unwrap(),
 * and nested replies are taken apart by readPixmaps() and readNode(). The colour test green() is
 * shared by the pixmap and the screenshot checks. Session wraps the test-session script for
 * screenshots.
 */
#include "SniHost.h"

#include "TestDb.h"

#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace oz::test {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Properties.Get answers with one variant argument; an error reply or an empty one gives an
// invalid QVariant, which converts to false, 0 or an empty list for the callers.
QVariant unwrap(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// Reads an a(iiay) array: width, height and the pixel bytes of each image. It consumes the whole
// array, so toolTip() can call it just to move past the pixmaps.
QList<SniHost::Pixmap> readPixmaps(const QDBusArgument& arg)
{
    QList<SniHost::Pixmap> list;
    arg.beginArray();
    while (!arg.atEnd()) {
        SniHost::Pixmap p;
        arg.beginStructure();
        arg >> p.width >> p.height >> p.argb;
        arg.endStructure();
        list << p;
    }
    arg.endArray();
    return list;
}

// Reads one dbusmenu layout node (ia{sv}av): id, properties, then children, each wrapped in a
// variant holding another node, read recursively to any depth.
SniHost::MenuNode readNode(const QDBusArgument& arg)
{
    SniHost::MenuNode node;
    arg.beginStructure();
    arg >> node.id;
    arg >> node.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        node.children << readNode(child.variant().value<QDBusArgument>());
    }
    arg.endArray();
    arg.endStructure();
    return node;
}

// Clearly green means green beats both other channels by more than 60. Example: (20, 200, 30)
// passes; (100, 150, 100) fails, since 150 is not above 160.
bool green(int r, int g, int b)
{
    return g > r + 60 && g > b + 60;
}

} // namespace

// Hidden entries are skipped and separators come out as "-", so a menu of Open, separator, Quit
// reads ["Open", "-", "Quit"].
QStringList SniHost::MenuNode::texts() const
{
    QStringList t;
    for (const MenuNode& c : children)
        if (c.visible())
            t << (c.separator() ? QStringLiteral("-") : c.label());
    return t;
}

SniHost::MenuNode SniHost::MenuNode::child(const QString& label) const
{
    for (const MenuNode& c : children)
        if (c.visible() && c.label() == label)
            return c;
    // A default node has id 0 and no properties, so its label is empty.
    return {};
}

SniHost::SniHost()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                          QStringLiteral("oz-test-sni-host")))
{}

SniHost::~SniHost()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("oz-test-sni-host"));
}

QDBusMessage SniHost::call(const QString& service, const QString& path, const QString& interface,
                           const QString& method, const QVariantList& arguments)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(arguments);
    // The bus gives up after 5 s, and the wait allows 6 s. A missing reply then becomes an error
    // reply named oz.Test.Timeout, so callers always get a message and never hang.
    QDBusPendingCall pending = m_bus.asyncCall(m, 5000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000))
        return m.createErrorReply(QStringLiteral("oz.Test.Timeout"), QStringLiteral("no reply"));
    return pending.reply();
}

bool SniHost::watcherRunning()
{
    // On a dead connection no call is made; otherwise a failed NameHasOwner reply has no argument,
    // and value(0) turns into false.
    return m_bus.isConnected() &&
           call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"),
                {watcherService})
               .arguments()
               .value(0)
               .toBool();
}

bool SniHost::hostRegistered()
{
    return unwrap(call(watcherService, watcherPath, propertiesInterface, QStringLiteral("Get"),
                       {watcherService, QStringLiteral("IsStatusNotifierHostRegistered")}))
        .toBool();
}

QStringList SniHost::registeredItems()
{
    return unwrap(call(watcherService, watcherPath, propertiesInterface, QStringLiteral("Get"),
                       {watcherService, QStringLiteral("RegisteredStatusNotifierItems")}))
        .toStringList();
}

SniHost::Item SniHost::itemOfProcess(qint64 pid)
{
    for (const QString& entry : registeredItems()) {
        // "<bus name><object path>", or a bare bus name for the usual path
        const qsizetype slash = entry.indexOf(u'/');
        const Item item{slash < 0 ? entry : entry.left(slash),
                        slash < 0 ? QStringLiteral("/StatusNotifierItem") : entry.mid(slash)};
        const QDBusMessage owner =
            call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("GetConnectionUnixProcessID"), {item.service});
        // A failed lookup has no argument and reads as 0, so it matches no real process id. The
        // first matching entry wins.
        if (owner.arguments().value(0).toLongLong() == pid)
            return item;
    }
    return {};
}

int SniHost::itemCountOfProcess(qint64 pid)
{
    int n = 0;
    for (const QString& entry : registeredItems()) {
        const QDBusMessage owner =
            call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("GetConnectionUnixProcessID"), {entry.section(u'/', 0, 0)});
        // The bool adds 1 per entry owned by pid, so the count shows whether a process registered
        // more than one item.
        n += owner.arguments().value(0).toLongLong() == pid;
    }
    return n;
}

QVariant SniHost::property(const Item& item, const QString& name)
{
    return unwrap(call(item.service, item.path, propertiesInterface, QStringLiteral("Get"),
                       {itemInterface, name}));
}

QList<SniHost::Pixmap> SniHost::iconPixmaps(const Item& item)
{
    const QVariant v = property(item, QStringLiteral("IconPixmap"));
    if (!v.canConvert<QDBusArgument>())
        return {};
    return readPixmaps(v.value<QDBusArgument>());
}

SniHost::ToolTip SniHost::toolTip(const Item& item)
{
    const QVariant v = property(item, QStringLiteral("ToolTip"));
    if (!v.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument arg = v.value<QDBusArgument>();
    ToolTip t;
    QString iconName;
    arg.beginStructure();
    arg >> iconName;
    // The icon pixmaps between the icon name and the title are read and dropped only to reach the
    // title and the text.
    readPixmaps(arg);
    arg >> t.title >> t.text;
    arg.endStructure();
    return t;
}

QString SniHost::menuPath(const Item& item)
{
    return property(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
}

bool SniHost::aboutToShow(const Item& item, int id)
{
    const QDBusMessage reply =
        call(item.service, menuPath(item), menuInterface, QStringLiteral("AboutToShow"), {id});
    return reply.type() == QDBusMessage::ReplyMessage;
}

SniHost::MenuNode SniHost::menu(const Item& item)
{
    // Parent 0, depth -1 and an empty property list ask for the whole tree with every property.
    // The reply is (revision, layout), so the layout is argument 1.
    const QDBusMessage reply = call(item.service, menuPath(item), menuInterface,
                                    QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    return readNode(reply.arguments().at(1).value<QDBusArgument>());
}

void SniHost::click(const Item& item, int id)
{
    // The dbusmenu Event arguments are id, event name, a variant payload and a uint32 timestamp,
    // which is why the timestamp is written 0u.
    call(item.service, menuPath(item), menuInterface, QStringLiteral("Event"),
         {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
}

bool SniHost::showsPicture(const QList<Pixmap>& pixmaps)
{
    for (const Pixmap& p : pixmaps)
        for (qsizetype i = 0; i + 3 < p.argb.size(); i += 4) {
            const auto at = [&](qsizetype k) { return int(quint8(p.argb[i + k])); };
            if (at(0) > 128 && green(at(1), at(2), at(3)))
                return true;
        }
    return false;
}

bool SniHost::anythingDrawn(const QList<Pixmap>& pixmaps)
{
    for (const Pixmap& p : pixmaps)
        for (qsizetype i = 0; i + 3 < p.argb.size(); i += 4)
            if (p.argb[i] != 0)
                return true;
    return false;
}

bool SniHost::showsPicture(const QImage& image, const QRect& area)
{
    // The area is clipped to the image first, so an area partly off-screen checks only the visible
    // part. Alpha is not looked at here.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (green(c.red(), c.green(), c.blue()))
                return true;
        }
    return false;
}

namespace Session {

QImage screenshot()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shot.png"));
    QProcess shot;
    shot.start(sourcePath(QStringLiteral("scripts/test-session.sh")),
               {QStringLiteral("shot"), qEnvironmentVariable("OZ_TEST_SESSION_DIR"), file});
    // A failure is only logged. QImage(file) is still built, and comes out null when the script
    // wrote nothing.
    if (!shot.waitForFinished(20000) || shot.exitCode() != 0)
        qWarning("screenshot failed: %s", shot.readAllStandardError().constData());
    // The image is loaded before the temporary folder and its file are removed on return.
    return QImage(file);
}

void keepShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("OZ_TEST_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace Session

} // namespace oz::test
