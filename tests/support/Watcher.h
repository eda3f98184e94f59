#pragma once

// A watcher made as the program makes it, for the tests of its windows and
// its cycles: every service that needs a person or the machine is a
// recording stand-in.
#include "Recorders.h"
#include "TempAppDir.h"
#include "TestDb.h"
#include "app/MainWindow.h"
#include "app/Services.h"
#include "watch/PollCycle.h"

#include <memory>

namespace oz::test {

// The stand-ins a test's watcher is given; a test class takes them as its
// own members by deriving from this.
struct StandIns
{
    RecordingMessageBox box;
    RecordingShell shell;
    RecordingProcesses processes;
    RecordingSound speaker;
    MockClock clock;

    Services services() { return Services{&box, &shell, &processes, &speaker, &clock}; }
    std::unique_ptr<MainWindow> makeWatcher(const TempAppDir& app)
    {
        return std::make_unique<MainWindow>(AppPaths::forProgram(app.programFile()), services());
    }
};

// Starts it as the program does, then hands its cycles to the test: the
// timer is stopped and the connection dropped, so the test's first poll
// connects afresh.
inline void startDriven(MainWindow& w)
{
    w.mainConnection().setSQLHourGlass(false);
    w.FormCreate({});
    w.poll().pause();
    w.mainConnection().Disconnect();
}

// Adds count notices for workstation pc, numbered from 1071990001.
inline void addNotices(TestDb& db, int count, const QString& pc = QStringLiteral("12"))
{
    for (int i = 0; i < count; ++i) {
        TestDb::Notice n;
        n.doklad = QString::number(1071990001 + i);
        n.propc = pc;
        db.addNotice(n);
    }
}

} // namespace oz::test
