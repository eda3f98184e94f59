#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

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

// A file's path as the machine's own programs see it: under Wine, a path on
// any of Wine's drives (the temporary folder is on C:) is named by its place
// in the machine's file system; any other argument is passed as it is.
QString hostPath(const QString& path);

// Whether this is a Windows program running under Wine.
bool underWine();

// Runs a program of the machine (hostTool(name); arguments passed as they
// are) to its end: its exit code, or -1 when it did not start or end within
// the time; its standard output in *out. Wine starts a program of the
// machine without a Windows process to wait for (no handle, no exit code),
// so there it runs under the machine's shell, which leaves the output and
// the exit code in files the caller waits for.
int runHostTool(const QString& name, const QStringList& arguments, QByteArray* out = nullptr,
                int timeoutMs = 30000);

} // namespace oz::test

// A test function that Wine cannot run says so and why; scripts/windows-test.sh
// lists these after the run.
#define OZ_SKIP_UNDER_WINE(why)                                                                    \
    do {                                                                                           \
        if (oz::test::underWine())                                                                 \
            QSKIP("not under Wine: " why);                                                         \
    } while (false)
