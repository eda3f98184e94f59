#include "watch/PollCycle.h"

#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "platform/Clock.h"
#include "platform/DateText.h"
#include "platform/Error.h"
#include "platform/ErrorReporter.h"
#include "platform/Memory.h"
#include "platform/SoundPlayer.h"
#include "watch/NotificationSound.h"
#include "watch/WatchFilter.h"
#include "watch/WatchSettings.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

namespace oz {

PollCycle::PollCycle(const WatchSettings& settings, DbConnection& connection, DbQuery& query,
                     QTimer& timer, SoundPlayer& sound, const Clock& clock,
                     const ErrorReporter& errors, View view)
    : m_settings(settings), m_connection(connection), m_query(query), m_timer(timer),
      m_sound(sound), m_clock(clock), m_errors(errors), m_view(std::move(view))
{}

QString PollCycle::headerText(DbQuery& q, int count)
{
    QString header = q.FieldByName(QStringLiteral("znazevm")).AsString() + QStringLiteral(": ") +
                     q.FieldByName(QStringLiteral("doklad")).AsString();
    if (count > 1)
        header += QStringLiteral(" (+%1!)").arg(count - 1);
    return header;
}

QString PollCycle::messageText(DbQuery& q)
{
    const auto text = [&q](const char* name) {
        return q.FieldByName(QString::fromLatin1(name)).AsString();
    };
    const QChar cr(13); // the alert starts a new line at each carriage return
    return u'(' + text("odeslano") + QStringLiteral(", pc: ") + text("zcislopc") +
           QStringLiteral(", stř.: ") + text("zstredisko") + u')' + cr + text("firma") +
           QStringLiteral(", IČO: ") + text("ico") + cr + text("poznamka");
}

void PollCycle::Timer1Timer()
{
    // The overview's list is bound to the main connection, which the end of
    // a cycle closes.
    if (m_view.overviewVisible())
        return;
    if (m_view.alertShowing())
        return;
    if (m_showingError)
        return; // one box of the poll at a time
    if (watchFilterUnused(m_settings.dealerText(), m_settings.branchText(), m_settings.pcText()))
        return;
    m_timer.stop();
    try {
        m_connection.Connect();
    } catch (const std::exception&) {
        // an unreachable server is tried again next period, silently
        m_timer.start();
        return;
    }
    try {
        announce();
    } catch (const std::exception& e) {
        failed(e);
        return;
    }
    m_query.Close();
    m_connection.Disconnect();
    // The session's buffers are gone until the next period: give them back.
    Memory::releaseUnused();
    QCoreApplication::processEvents();
}

void PollCycle::announce()
{
    const QString filter =
        watchFilter(m_settings.dealerText(), m_settings.branchText(), m_settings.pcText());
    m_query.Close();
    m_query.SQL().clear();
    m_query.SQL().add(QStringLiteral("select * from oznamky where avizovano is null"));
    m_query.SQL().add(QStringLiteral("and"));
    m_query.SQL().add(filter);
    m_query.Open();
    m_view.setBlinking(false);
    m_view.setHint(steadyHint);

    const int count = m_query.RecordCount();
    if (count == 0) {
        m_timer.start();
        return;
    }
    m_query.First();
    m_last = {m_query.FieldByName(QStringLiteral("doklad")).AsString(),
              m_query.FieldByName(QStringLiteral("ztypdokladu")).AsString()};
    const QString header = headerText(m_query, count);
    const QString message = messageText(m_query);
    // Only the rows shown here are stamped: a notice that arrives meanwhile
    // is left for the next cycle to announce.
    QStringList ids;
    DbField& id = m_query.FieldByName(QStringLiteral("id"));
    for (m_query.First(); !m_query.Eof(); m_query.Next())
        ids << QString::number(id.AsLargeInt());

    if (m_settings.soundOn())
        m_sound.playWave(notificationSound());
    m_view.showAlert(header, message);
    m_view.setBlinking(true);
    m_view.setHint(QStringLiteral("Vorna05 - na vědomí - dokladů: %1").arg(count));

    m_query.Close();
    m_query.SQL().set(
        0, QStringLiteral("update oznamky set avizovano = \"%1\" where avizovano is null")
               .arg(timestampText(m_clock.now())));
    m_query.SQL().add(QStringLiteral("and id in (") + ids.join(u',') + u')');
    m_query.Execute();
    QCoreApplication::processEvents();
    m_query.SQL().SaveToFile(QStringLiteral("dotaz.txt"));
}

void PollCycle::failed(const std::exception& e)
{
    // Drop a session that may be broken, so the next cycle starts afresh.
    m_query.Close();
    m_connection.Disconnect();
    m_showingError = true;
    m_errors.show(e);
    m_showingError = false;
    if (!m_view.alertShowing())
        m_timer.start();
}

} // namespace oz
