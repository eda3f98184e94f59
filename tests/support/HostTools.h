#pragma once

#include <QDir>
#include <QString>

namespace oz::test {

// The tests lean on programs of the machine they run on (xdotool, trayer,
// zbarimg, pdftoppm...). Windows test programs run under Wine, which starts
// the machine's own programs by their full path and shows the machine's
// root as drive OZ_HOST_ROOT; elsewhere both are as given.
inline QString hostTool(const QString& name)
{
    const QString root = QStringLiteral(OZ_HOST_ROOT);
    return root.isEmpty() ? name : root + QStringLiteral("/usr/bin/") + name;
}

// A file's path as the machine's own programs see it.
inline QString hostPath(const QString& path)
{
    const QString root = QStringLiteral(OZ_HOST_ROOT);
    const QString p = QDir::fromNativeSeparators(path);
    return !root.isEmpty() && p.startsWith(root, Qt::CaseInsensitive) ? p.mid(root.size()) : p;
}

} // namespace oz::test
