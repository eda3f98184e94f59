#pragma once

#include <QString>
#include <functional>

class QTimer;

namespace oz {

class Clock;
class DbConnection;
class DbQuery;
class ErrorReporter;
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
// workstation that nobody has announced, announce the first with the count
// of the others, and stamp exactly the rows that were announced.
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
    };

    PollCycle(const WatchSettings& settings, DbConnection& connection, DbQuery& query,
              QTimer& timer, SoundPlayer& sound, const Clock& clock, const ErrorReporter& errors,
              View view);

    void Timer1Timer();

    const LastAnnounced& last() const { return m_last; }
    void clearLast() { m_last = {}; }

    static inline const QString steadyHint = QStringLiteral("Vorna05 - na vědomí");

    // The texts of an alert for the current row of a query of notices.
    static QString headerText(DbQuery& query, int count);
    static QString messageText(DbQuery& query);

private:
    void announce();
    void failed(const std::exception& e);

    const WatchSettings& m_settings;
    DbConnection& m_connection;
    DbQuery& m_query;
    QTimer& m_timer;
    SoundPlayer& m_sound;
    const Clock& m_clock;
    const ErrorReporter& m_errors;
    View m_view;
    LastAnnounced m_last;
    bool m_showingError = false;
};

} // namespace oz
