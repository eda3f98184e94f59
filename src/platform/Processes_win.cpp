/*
 * Starts programs through CreateProcessW, which takes a single command line. quoted() and
 * commandLine() build that line from the program path and the arguments, and create() starts the
 * process with a chosen show state and working directory. runHiddenAndWait() waits on the process
 * handle for the exit code, while startDetached() returns at once; both close the thread and
 * process handles themselves.
 */
#include "platform/Processes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <string>
#include <windows.h>

namespace oz {

namespace {

// One argument as the C runtime's command-line parser reads it back:
// quoted when it holds blanks or quotes, with backslashes doubled before a
// quote.
QString quoted(const QString& arg)
{
    // An empty argument is quoted as well, so that it survives as "" and is not dropped.
    if (!arg.isEmpty() && !arg.contains(QRegularExpression(QStringLiteral("[ \t\"]"))))
        return arg;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal until a quote follows: in a\" the one backslash becomes three
        // before the quote, giving "a\\\"".
        if (c == u'"')
            out += QString(backslashes * 2 + 1, u'\\');
        else
            out += QString(backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

QString commandLine(const QString& program, const QStringList& arguments)
{
    QString line = quoted(QDir::toNativeSeparators(program));
    for (const QString& a : arguments)
        line += u' ' + quoted(a);
    return line;
}

struct Started
{
    PROCESS_INFORMATION info{};
    QString error;
    bool ok = false;
};

Started create(const QString& program, const QStringList& arguments, WORD show,
               const QString& directory)
{
    // CreateProcessW may write into the command line, so the buffer must be writable.
    std::wstring line = commandLine(program, arguments).toStdWString();
    const std::wstring dir = QDir::toNativeSeparators(directory).toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    Started s;
    // The handles of this program stay its own.
    s.ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          dir.empty() ? nullptr : dir.c_str(), &startup, &s.info) != 0;
    if (!s.ok)
        s.error = qt_error_string(int(GetLastError()));
    return s;
}

} // namespace

QString programFileName(const QString& baseName)
{
    return baseName + QStringLiteral(".exe");
}

Processes::Result SystemProcesses::runHiddenAndWait(const QString& program,
                                                    const QStringList& arguments)
{
    Result r;
    Started s = create(program, arguments, SW_HIDE, QDir::currentPath());
    if (!s.ok) {
        r.error = s.error;
        return r;
    }
    r.started = true;
    WaitForSingleObject(s.info.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(s.info.hProcess, &code))
        r.exitCode = int(code);
    // Both handles are closed only after the exit code has been read.
    CloseHandle(s.info.hThread);
    CloseHandle(s.info.hProcess);
    return r;
}

bool SystemProcesses::startDetached(const QString& programPath)
{
    const QFileInfo program(programPath);
    if (!program.isAbsolute() || !program.isFile())
        return false;
    Started s = create(program.absoluteFilePath(), {}, SW_SHOWNORMAL, QDir::currentPath());
    if (!s.ok)
        return false;
    CloseHandle(s.info.hThread);
    CloseHandle(s.info.hProcess);
    return true;
}

} // namespace oz
