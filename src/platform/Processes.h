#pragma once

#include <QString>
#include <QStringList>

namespace oz {

// Starting other programs.
class Processes
{
public:
    struct Result
    {
        bool started = false;
        int exitCode = -1;
        QString error; // why it could not be started
    };
    virtual ~Processes() = default;
    // Runs a program without a window in the current directory and waits for
    // its end, however long it takes.
    virtual Result runHiddenAndWait(const QString& program, const QStringList& arguments) = 0;
    // Starts the program file at this absolute path, in the current
    // directory, and does not wait for it. Nothing is searched: a relative
    // name is refused.
    virtual bool startDetached(const QString& programPath) = 0;
};

// A program file's name as the system writes it ("pdftk.exe" on Windows).
QString programFileName(const QString& baseName);

class SystemProcesses final : public Processes
{
public:
    Result runHiddenAndWait(const QString& program, const QStringList& arguments) override;
    bool startDetached(const QString& programPath) override;
};

} // namespace oz
