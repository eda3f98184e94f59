#include "app/MainWindow.h"

#include "app/CommandLine.h"
#include "app/SessionPlatform.h"
#include "app/SettingsWindow.h"
#include "app/TrayIcon.h"
#include "app/UpdateCheck.h"
#include "db/DbError.h"
#include "db/OpenSession.h"
#include "overview/DocumentOpener.h"
#include "overview/NotePopup.h"
#include "overview/NoticeGrid.h"
#include "overview/OverviewCommands.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "platform/Taskbar.h"
#include "report/ReportPreview.h"
#include "ui/TrayMenu.h"
#include "watch/AlertWindow.h"
#include "watch/DocumentDisplay.h"
#include "watch/PollCycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QThread>

namespace oz {

MainWindow::MainWindow(AppPaths paths, Services services, QObject* parent)
    : QObject(parent), m_paths(std::move(paths)), m_services(services),
      m_errors(*services.messageBox, m_paths.programName()),
      m_storage(m_paths.programIni(), QStringLiteral("TForm1"))
{
    setObjectName(QStringLiteral("TForm1"));
    Aktualizaceprogr = [this](MainWindow&) {
        oz::Aktualizaceprogr({m_paths, *m_services.clock, *m_services.messageBox,
                              *m_services.processes, m_errors, [this] { requestEnd(); },
                              [this] { hideWindows(); }});
    };
    // The tray icon goes in while the window is built, before anything else.
    m_tray = std::make_unique<TrayIcon>();
    m_storage.addReadOnlyFile(m_paths.settingsFile());
    m_settings = std::make_unique<SettingsWindow>(m_storage, m_errors);
    m_query.setObjectName(QStringLiteral("ZMysqlQuery1"));
    m_query.setConnection(&m_connection);
    m_query.SQL().add(QStringLiteral("select * from skarta"));

    m_trayMenu = std::make_unique<TrayMenu>();
    // The overview is offered only while its list can run at once.
    m_trayMenu->overviewVisible = [this] { return overviewVisible() || m_connection.busy(); };
    m_trayMenu->lastAnnouncedExists = [this] { return m_poll->last().exists(); };
    m_tray->setContextMenu(m_trayMenu.get());

    PollCycle::View view;
    view.overviewVisible = [this] { return overviewVisible(); };
    view.alertShowing = [this] { return m_alert && m_alert->isShowing(); };
    view.showAlert = [this](const QString& header, const QString& message) {
        AlertWindow& a = alert();
        a.setHeaderText(header);
        a.setMessageText(message);
        a.showAlert();
    };
    view.setBlinking = [this](bool on) { m_tray->setBlinking(on); };
    view.setHint = [this](const QString& text) { m_tray->setToolTip(text); };
    view.setServerAway = [this](bool away) { m_tray->setServerAway(away); };
    m_poll = std::make_unique<PollCycle>(*m_settings, m_connection, m_query, *m_services.sound,
                                         *m_services.clock, m_errors, view);
    m_document = std::make_unique<DocumentDisplay>(m_connection, m_query, m_paths.appDir,
                                                   *m_services.messageBox, *m_services.shell);

    m_sessionRetry.setSingleShot(true);
    connect(&m_sessionRetry, &QTimer::timeout, this,
            [this] { m_errors.guard([this] { openSession(); }); });
    connect(m_trayMenu->lastAnnounced(), &QAction::triggered, this,
            &MainWindow::Poslednnavdom1Click);
    connect(m_trayMenu->watchSettings(), &QAction::triggered, this,
            [this] { m_settings->Nastavenprogramu1Click(); });
    connect(m_trayMenu->endWatching(), &QAction::triggered, this, [this] { close(); });
    connect(m_trayMenu->newLastDay(), &QAction::triggered, this, &MainWindow::poslednden1Click);
    connect(m_trayMenu->newLast3Days(), &QAction::triggered, this, &MainWindow::posledntidny1Click);
    connect(m_trayMenu->newLastWeek(), &QAction::triggered, this, &MainWindow::posledntden1Click);
    connect(m_trayMenu->allLastWeek(), &QAction::triggered, this, &MainWindow::posledntden2Click);
    connect(m_trayMenu->allLastMonth(), &QAction::triggered, this, &MainWindow::poslednmsc1Click);
    connect(m_trayMenu->allNotices(), &QAction::triggered, this, &MainWindow::vechny1Click);
}

void MainWindow::whenMainConnectionFree(std::function<void()> handler)
{
    if (!m_connection.busy()) {
        handler();
        return;
    }
    // The step that holds the connection ends within its own time limit.
    QTimer::singleShot(50, this, [this, h = std::move(handler)]() mutable {
        whenMainConnectionFree(std::move(h));
    });
}

OverviewWindow& MainWindow::overviewWindow()
{
    // The overview, its popup and the report form are built when first
    // needed: a watcher that is never asked for them stays small.
    if (m_overview)
        return *m_overview;
    m_popup = std::make_unique<NotePopup>(m_storage, m_errors);
    m_report = std::make_unique<ReportPreview>(m_paths.appDir, *m_services.clock);
    m_overview = std::make_unique<OverviewWindow>(
        OverviewWindow::Env{m_connection, m_errors, *m_services.clock, *m_popup,
                            [this](OverviewWindow& w) {
                                return std::make_unique<DocumentOpener>(DocumentOpener::Env{
                                    w.ownConnection(), w.list(), w.grid(), *m_popup, m_paths.appDir,
                                    *m_services.messageBox, *m_services.shell,
                                    *m_services.processes, *m_services.clock});
                            },
                            [this](const QVector<NoticeRow>& rows) { m_report->preview(rows); }});
    return *m_overview;
}

void MainWindow::showOverview(int selection)
{
    whenMainConnectionFree([this, selection] {
        if (overviewVisible())
            return;
        m_overviewOpening = true;
        m_errors.guard([this, selection] {
            OverviewWindow& overview = overviewWindow();
            if (prepareOverview(Selection(selection), overview, *m_settings, m_connection,
                                *m_services.clock))
                overview.exec();
        });
        m_overviewOpening = false;
    });
}

void MainWindow::poslednden1Click()
{
    showOverview(int(Selection::NewLastDay));
}
void MainWindow::posledntidny1Click()
{
    showOverview(int(Selection::NewLast3Days));
}
void MainWindow::posledntden1Click()
{
    showOverview(int(Selection::NewLastWeek));
}
void MainWindow::posledntden2Click()
{
    showOverview(int(Selection::AllLastWeek));
}
void MainWindow::poslednmsc1Click()
{
    showOverview(int(Selection::AllLastMonth));
}
void MainWindow::vechny1Click()
{
    showOverview(int(Selection::All));
}

AlertWindow& MainWindow::alert()
{
    // Made with the first announcement; a watcher that has nothing to
    // announce keeps no window.
    if (m_alert)
        return *m_alert;
    m_alert = std::make_unique<AlertWindow>();
    // The window manager of a Wayland compositor's XWayland may put a
    // managed window where it likes (Weston's puts utility windows at its
    // own spot); left unmanaged, the alert sits in the corner it asks for.
    if (runsOnXWayland(QGuiApplication::platformName(), QProcessEnvironment::systemEnvironment()))
        m_alert->setWindowFlag(Qt::X11BypassWindowManagerHint);
    Taskbar::keepOff(m_alert.get());
    m_alert->setDropDownMenu(m_trayMenu.get());
    // No poll while an alert is on the screen.
    connect(m_alert.get(), &AlertWindow::shown, this, [this] { m_poll->pause(); });
    connect(m_alert.get(), &AlertWindow::closed, this, [this] {
        if (!m_endRequested)
            m_poll->resume();
    });
    connect(m_alert.get(), &AlertWindow::messageClicked, this, [this] { alertMessageClick(); });
    return *m_alert;
}

void MainWindow::Poslednnavdom1Click()
{
    if (m_poll->last().exists() && !alert().isShowing())
        alert().showAlert();
}

void MainWindow::alertMessageClick()
{
    // A click while a poll waits on the server takes its turn after it.
    whenMainConnectionFree([this] {
        m_errors.guard([this] { m_document->show(m_poll->last().typ, m_poll->last().doklad); });
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::showMessage(const QString& text)
{
    m_services.messageBox->show(QStringLiteral("Vorna05"), text, MessageBox::Icon::Stop);
}

void MainWindow::requestEnd()
{
    m_endRequested = true;
    // During start-up the program ends when start-up is over; a request made
    // now must not end the steps still to come, which wait in event loops.
    if (!m_startingUp)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
}

void MainWindow::FormCreate(const QStringList& arguments)
{
    // Anything a step raises skips the remaining steps and is shown; the
    // program then stays in the tray without polling.
    m_startingUp = true;
    m_errors.guard([&] { startUp(arguments); });
    m_startingUp = false;
    if (m_endRequested)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    Memory::releaseUnused();
    // the remaining windows, whatever became of the steps above
}

void MainWindow::startUp(const QStringList& arguments)
{
    m_poll->clearLast();
    // built-in defaults
    m_logOn = {QStringLiteral("3306"), QString(), QString(), QStringLiteral("vorna")};
    m_connection.setUser(QStringLiteral("root"));
    m_connection.setPassword(QStringLiteral("tureko"));

    m_storage.setFileName(m_paths.settingsFile());
    m_storage.setSection(QStringLiteral("LogOn"));
    m_connection.setHostName(m_storage.readString(QStringLiteral("IP"), m_connection.HostName()));
    m_connection.setPassword(
        m_storage.readString(QStringLiteral("Password"), m_connection.Password()));
    m_connection.setUser(m_storage.readString(QStringLiteral("User"), m_connection.User()));
    m_logOn.sqlPort = m_storage.readString(QStringLiteral("SQLport"), m_logOn.sqlPort);
    m_logOn.openPort = m_storage.readString(QStringLiteral("OPENport"), m_logOn.openPort);
    m_logOn.database = m_storage.readString(QStringLiteral("Database"), m_logOn.database);
    m_logOn.workstation = m_storage.readString(QStringLiteral("CisloPC"), QStringLiteral("00"));
    // TLS to the server when the administrator asks for it; a certificate
    // authority given relative to the suite's folder.
    const QString tls = m_storage.readString(QStringLiteral("SSL"), QString());
    const QString ca = m_storage.readString(QStringLiteral("SSLCA"), QString());
    QStringList properties = m_connection.Properties();
    if (!tls.isEmpty())
        properties << QStringLiteral("ssl=") + tls;
    if (!ca.isEmpty())
        properties
            << QStringLiteral("sslca=") +
                   QDir(QFileInfo(m_paths.settingsFile()).absolutePath()).absoluteFilePath(ca);
    m_connection.setProperties(properties);
    DbConnection::startLibrary(strToBoolOption(tls));
    m_storage.setSection({});
    m_storage.setFileName({});

    if (const auto named = databaseFromArguments(arguments))
        m_logOn.database = *named;
    m_connection.setDatabase(m_logOn.database);
    m_connection.setPort(strToInt(m_logOn.sqlPort));

    SettingsWindow& s = *m_settings;
    s.setDealerText(m_storage.readString(QStringLiteral("suiSpinEdit1_Text"), QStringLiteral("0")));
    s.setBranchText(m_storage.readString(QStringLiteral("suiSpinEdit2_Text"), QStringLiteral("0")));
    s.setPcText(m_storage.readString(QStringLiteral("suiSpinEdit3_Text"), QStringLiteral("0")));
    s.setSoundOn(m_storage.readString(QStringLiteral("suicheckbox1_checked"),
                                      QStringLiteral("True")) == u"True");
    s.setIntervalText(
        m_storage.readString(QStringLiteral("suiSpinEdit4_Text"), QStringLiteral("60")));
    m_poll->setPeriodSeconds(strToIntDef(s.intervalText(), 60));

    if (Aktualizaceprogr)
        Aktualizaceprogr(*this);

    m_identity = AuditIdentity::ofThisMachine(m_paths.programFile);
    openSession();
}

void MainWindow::openSession()
{
    SessionOpening opening = SessionOpening::Unreachable;
    try {
        opening = OpenSession(m_connection, m_logOn.sqlPort, m_logOn.openPort, m_logOn.workstation,
                              QStringLiteral("00"), QStringLiteral("Oznamky"), m_logOn.database,
                              m_identity, *m_services.clock);
    } catch (const DbError& e) {
        // The server went away while the start was recorded: try again.
        if (!e.serverUnreachable())
            throw;
    }
    switch (opening) {
    case SessionOpening::Opened:
        m_tray->setServerAway(false);
        m_poll->resume();
        break;
    case SessionOpening::Refused:
        showMessage(QStringLiteral("Chyba přístupu k SQL! Aplikace ukončena."));
        requestEnd();
        QCoreApplication::processEvents();
        break;
    case SessionOpening::Unreachable:
        // A workstation started before its server stays in the tray and
        // tries again every period.
        m_tray->setServerAway(true);
        m_sessionRetry.start(m_poll->periodMs());
        break;
    }
}

void MainWindow::hideWindows()
{
    m_settings->hide();
    if (m_alert)
        m_alert->closeAlert();
}

void MainWindow::close()
{
    m_endRequested = true;
    if (m_alert)
        m_alert->closeAlert();
    m_poll->pause();
    m_sessionRetry.stop();
    m_errors.guard([this] { m_storage.writeBackFields(); });
    m_settings->hide();
    // Every event loop ends, also one a database or network step waits in:
    // that step is given up and the program ends at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

} // namespace oz
