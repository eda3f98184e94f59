#pragma once

#include "platform/MessageBox.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace oz {

class Clock;
class DbConnection;
class DbQuery;
class ErrorReporter;
class PollTrace;
class SoundPlayer;
class WatchSettings;

// The document of the latest alert, kept in memory for the alert click and
// "Poslední na vědomí".
struct LastAnnounced
{
    QString doklad;
    QString typ;
    bool exists() const { return !doklad.isEmpty(); }
};

// One tick of the poll timer: look for notices addressed to this
// workstation that nobody has announced, claim them one by one, and
// announce those this workstation claimed. Many workstations may watch the
// same notices: a notice belongs to the one whose stamp changed it, so each
// is announced once. A failed cycle never stops the watch: it is told once
// per outage, in a box that waits for nobody, and the next period tries
// again.
class PollCycle
{
public:
    // What the cycle shows and asks of the windows around it.
    struct View
    {
        std::function<bool()> overviewVisible;
        std::function<bool()> alertShowing;
        std::function<void(const QString& header, const QString& message)> showAlert;
        std::function<void(bool)> setBlinking;
        std::function<void(const QString&)> setHint;
        // the tray shows that the server cannot be reached
        std::function<void(bool)> setServerAway;
    };

    PollCycle(const WatchSettings& settings, DbConnection& connection, DbQuery& query,
              SoundPlayer& sound, const Clock& clock, const ErrorReporter& errors, View view);
    ~PollCycle();

    void Timer1Timer();

    // The poll timer is this class's alone: others pause and resume it.
    // The period is taken between 1 s and a day.
    void setPeriodSeconds(int seconds);
    int periodMs() const { return m_periodMs; }
    void pause();
    // Starts a full period again, with a little random delay on top so the
    // polls of many workstations do not meet at the server.
    void resume();
    // A cycle is due: the timer runs.
    bool scheduled() const { return m_timer.isActive(); }

    const LastAnnounced& last() const { return m_last; }
    void clearLast() { m_last = {}; }
    bool serverAway() const { return m_serverAway; }
    // A box of the poll is open.
    bool showingError() const { return m_errorBox && m_errorBox->isOpen(); }

    // Run between the select and the look at lost claims, and just before
    // the claims (tests use them to race the cycle against another
    // workstation or a cluster node's replication).
    std::function<void()> onSelected;
    std::function<void()> onClaiming;

    static inline const QString steadyHint = QStringLiteral("Vorna05 - na vědomí");

private:
    struct Candidate
    {
        qint64 id = 0;
        QString doklad;
        QString typ;
        QString title;   // type name and number
        QString message; // the alert's message text
    };
    std::vector<Candidate> readRows();
    using LostClaims = std::vector<std::pair<qint64, QString>>;
    std::vector<Candidate> recheckLostClaims(const std::vector<Candidate>& listed);
    std::vector<Candidate> ownStamps(const LostClaims& claims);
    void runCycle();
    bool claim(const Candidate& row, const QString& filter, const QString& stamp);
    void announce(const std::vector<Candidate>& claimed);
    void reachedServer();
    void failed(const std::exception& e);
    void trace(const QString& line) const;

    const WatchSettings& m_settings;
    DbConnection& m_connection;
    DbQuery& m_query;
    QTimer m_timer; // Timer1
    SoundPlayer& m_sound;
    const Clock& m_clock;
    const ErrorReporter& m_errors;
    View m_view;
    int m_periodMs = 60000;
    LastAnnounced m_last;
    bool m_serverAway = false;
    bool m_errorToldThisOutage = false;
    std::unique_ptr<MessageBox::Modeless> m_errorBox;
    // claims sent whose answer never came: (id, stamp)
    LostClaims m_lostClaims;
    std::unique_ptr<PollTrace> m_trace;
};

} // namespace oz
