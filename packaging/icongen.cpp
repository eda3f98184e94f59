// Writes the program's icon as PNG files for the desktop's icon theme:
//   oz_icongen DIR NAME SIZE...   makes DIR/<size>x<size>/apps/NAME.png
// The picture is the one the tray shows, drawn by the same code.
#include "app/ProgramIcon.h"

#include <QDir>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: oz_icongen DIR NAME SIZE...\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        if (!ok || size < 16 || size > 512) {
            std::fprintf(stderr, "oz_icongen: bad size %s\n", argv[i]);
            return 2;
        }
        const QString sub = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = QStringLiteral("%1/%2/%3.png").arg(dir, sub, name);
        if (!QDir(dir).mkpath(sub) || !oz::ProgramIcon::image(size).save(file, "PNG")) {
            std::fprintf(stderr, "oz_icongen: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
