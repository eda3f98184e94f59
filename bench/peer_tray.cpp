// The peer of the resident watcher: a Qt 6 program that shows only a tray
// icon and keeps one hidden widget, and otherwise waits.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setBrush(QColor(0x22, 0xB1, 0x22));
        p.drawEllipse(2, 2, 12, 12);
    }
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setToolTip(QStringLiteral("peer"));
    tray.show();
    QWidget hidden;
    hidden.resize(212, 210);
    return app.exec();
}
