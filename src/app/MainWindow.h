#pragma once

#include "app/AppPaths.h"
#include "app/Services.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/OpenSession.h"
#include "overview/OverviewWindow.h"
#include "platform/ErrorReporter.h"
#include "ui/WindowPlacementStorage.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace oz {

class AlertWindow;
class DocumentDisplay;
class NotePopup;
class OverviewWindow;
class PollCycle;
class ReportPreview;
class SettingsWindow;
class TrayIcon;
class TrayMenu;

// Where the session goes, as the suite's settings file gives it.
struct ConnectionSettings
{
    QString sqlPort;     // SQLport
    QString openPort;    // OPENport
    QString workstation; // CisloPC
    QString database;    // Database, or the command line's /D:
};

// The hidden main window: owns the main connection and query, the settings
// window with the watch settings, the tray icon and menu, the poll cycle,
// and runs the start-up. The parts it builds are wired to each other here
// and handed out only where a test looks at them.
class MainWindow : public QObject
{
    Q_OBJECT
public:
    MainWindow(AppPaths paths, Services services, QObject* parent = nullptr);
    ~MainWindow() override;

    // The start-up steps after the window is built; arguments exclude the
    // program's own name.
    void FormCreate(const QStringList& arguments);
    // "Konec sledování": writes back the stored fields and ends the program.
    void close();

    // The end of the program was asked for during start-up; the message
    // loop ends at its first turn.
    bool endRequested() const { return m_endRequested; }
    // Asks the program to end at the first turn of the message loop.
    void requestEnd();
    // Hides every window of the program (the end is near).
    void hideWindows();

    // What the update check reads and reports through.
    const Services& services() const { return m_services; }
    const AppPaths& paths() const { return m_paths; }
    WindowPlacementStorage& storage() { return m_storage; }
    const ErrorReporter& errors() const { return m_errors; }
    // The update check at start; replaced by the update module.
    std::function<void(MainWindow&)> Aktualizaceprogr;

    // The parts tests look at.
    DbConnection& mainConnection() { return m_connection; } // Zmysqldatabase2
    const DbQuery& mainQuery() const { return m_query; }    // ZMysqlQuery1
    SettingsWindow& settings() { return *m_settings; }
    TrayIcon& tray() { return *m_tray; }
    TrayMenu& trayMenu() { return *m_trayMenu; }
    // The alert window, made on first use.
    AlertWindow& alert();
    PollCycle& poll() { return *m_poll; }
    const ConnectionSettings& connectionSettings() const { return m_logOn; }
    // Retries of a session opening that found no server, one a period.
    QTimer& sessionRetryTimer() { return m_sessionRetry; }

    // Whether the overview window is showing (or being opened: its list
    // runs on the main connection, which a poll would close).
    std::function<bool()> overviewVisible = [this] {
        return m_overviewOpening || (m_overview && m_overview->isVisible());
    };

private:
    // "Poslední na vědomí": the last alert again, as it was.
    void Poslednnavdom1Click();
    // A click on the alert's message: the announced document.
    void alertMessageClick();
    // The six overview commands of "Přehled nových" and "Přehled všech".
    void poslednden1Click();
    void posledntidny1Click();
    void posledntden1Click();
    void posledntden2Click();
    void poslednmsc1Click();
    void vechny1Click();

    void startUp(const QStringList& arguments);
    void openSession();
    // The overview window, made on first use with its note popup and the
    // report preview.
    OverviewWindow& overviewWindow();
    void showOverview(int selection);
    void showMessage(const QString& text);
    // Runs a handler that needs the main connection once no other step
    // waits on it.
    void whenMainConnectionFree(std::function<void()> handler);

    AppPaths m_paths;
    Services m_services;
    ErrorReporter m_errors;
    WindowPlacementStorage m_storage;
    DbConnection m_connection; // Zmysqldatabase2
    DbQuery m_query;           // ZMysqlQuery1
    QTimer m_sessionRetry;
    AuditIdentity m_identity;
    ConnectionSettings m_logOn;
    bool m_overviewOpening = false;
    bool m_startingUp = false;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<TrayMenu> m_trayMenu;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<AlertWindow> m_alert;
    std::unique_ptr<PollCycle> m_poll;
    std::unique_ptr<DocumentDisplay> m_document;
    std::unique_ptr<OverviewWindow> m_overview;
    std::unique_ptr<NotePopup> m_popup;
    std::unique_ptr<ReportPreview> m_report;
    bool m_endRequested = false;
};

} // namespace oz
