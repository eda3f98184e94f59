#include "app/AppPaths.h"
#include "app/InstanceLock.h"
#include "app/MainWindow.h"
#include "app/Services.h"
#include "app/SessionPlatform.h"
#include "platform/Clock.h"
#include "platform/Processes.h"
#include "platform/Shell.h"
#include "platform/SoundPlayer.h"
#include "platform/WidgetMessageBox.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <memory>

namespace {

// Handlers catch what they raise; this is the net for anything that still
// reaches the event loop, so it too ends in the generic error box.
class Application : public QApplication
{
public:
    using QApplication::QApplication;
    const oz::ErrorReporter* errors = nullptr;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (errors)
                errors->show(e);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const QByteArray platform = oz::preferredPlatform(QProcessEnvironment::systemEnvironment());
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    Application app(argc, argv);
    // The programs the watcher starts (the PDF viewer) choose for themselves.
    if (!platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    app.setQuitOnLastWindowClosed(false);

    const oz::AppPaths paths = oz::AppPaths::forInvocation(QCoreApplication::arguments().value(0),
                                                           QCoreApplication::applicationFilePath());
    // A second start while the watcher runs leaves quietly: its icon is
    // already in the tray.
    const oz::InstanceLock lock(paths.appDir);
    if (lock.anotherRuns())
        return 0;

    oz::WidgetMessageBox messageBox;
    oz::DesktopShell shell;
    oz::SystemProcesses processes;
    std::unique_ptr<oz::SoundPlayer> sound(oz::createAudioSoundPlayer());
    oz::SystemClock clock;
    const oz::Services services{&messageBox, &shell, &processes, sound.get(), &clock};

    oz::MainWindow mainWindow(paths, services);
    app.errors = &mainWindow.errors();
    mainWindow.FormCreate(app.arguments().mid(1));
    if (mainWindow.endRequested())
        return 0;
    return app.exec();
}
