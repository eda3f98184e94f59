#include "watch/PollCycle.h"

#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/DbQuery.h"
#include "platform/Clock.h"
#include "platform/DateText.h"
#include "platform/Error.h"
#include "platform/ErrorReporter.h"
#include "platform/Memory.h"
#include "platform/SoundPlayer.h"
#include "watch/NoticeStatements.h"
#include "watch/NotificationSound.h"
#include "watch/PollTrace.h"
#include "watch/WatchFilter.h"
#include "watch/WatchSettings.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <iterator>

namespace oz {

namespace {

const int kMinPeriodMs = 1000;
const int kMaxPeriodMs = 86400 * 1000;

void setLines(DbQuery& q, const QStringList& lines)
{
    q.Close();
    q.SQL().clear();
    for (const QString& line : lines)
        q.SQL().add(line);
}

} // namespace

PollCycle::PollCycle(const WatchSettings& settings, DbConnection& connection, DbQuery& query,
                     SoundPlayer& sound, const Clock& clock, const ErrorReporter& errors, View view)
    : m_settings(settings), m_connection(connection), m_query(query), m_sound(sound),
      m_clock(clock), m_errors(errors), m_view(std::move(view)),
      m_trace(PollTrace::fromEnvironment())
{
    m_timer.setObjectName(QStringLiteral("Timer1"));
    // Coarse timers of many processes wake together; each workstation keeps
    // the phase its own start gave it.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                     [this] { m_errors.guard([this] { Timer1Timer(); }); });
}

PollCycle::~PollCycle() = default;

void PollCycle::setPeriodSeconds(int seconds)
{
    const qint64 ms = qint64(seconds) * 1000;
    m_periodMs = int(std::clamp<qint64>(ms, kMinPeriodMs, kMaxPeriodMs));
}

void PollCycle::pause()
{
    m_timer.stop();
}

void PollCycle::resume()
{
    const int spread = std::min(m_periodMs / 10, 1000);
    m_timer.start(m_periodMs + int(QRandomGenerator::global()->bounded(spread + 1)));
}

void PollCycle::trace(const QString& line) const
{
    if (m_trace)
        m_trace->line(line);
}

void PollCycle::Timer1Timer()
{
    // The overview's list is bound to the main connection, which the end of
    // a cycle closes.
    if (m_view.overviewVisible())
        return;
    if (m_view.alertShowing())
        return;
    // Another handler waits on the main connection: this period is skipped.
    if (m_connection.busy())
        return;
    if (watchFilterUnused(m_settings.dealerText(), m_settings.branchText(), m_settings.pcText()))
        return;
    pause();
    try {
        m_connection.Connect();
    } catch (const Abandoned&) {
        return;
    } catch (const std::exception& e) {
        // A server away is tried again next period, without a message; the
        // tray says so meanwhile.
        trace(QStringLiteral("away ") + ErrorReporter::textOf(e));
        if (!m_serverAway) {
            m_serverAway = true;
            m_view.setServerAway(true);
        }
        resume();
        return;
    }
    try {
        runCycle();
    } catch (const Abandoned&) {
        return;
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

std::vector<PollCycle::Candidate> PollCycle::readRows()
{
    std::vector<Candidate> rows;
    rows.reserve(size_t(m_query.RecordCount()));
    DbField& id = m_query.FieldByName(QStringLiteral("id"));
    DbField& doklad = m_query.FieldByName(QStringLiteral("doklad"));
    DbField& typ = m_query.FieldByName(QStringLiteral("ztypdokladu"));
    const auto text = [this](const char* name) {
        return m_query.FieldByName(QString::fromLatin1(name)).AsString();
    };
    const QChar cr(13); // the alert starts a new line at each carriage return
    for (m_query.First(); !m_query.Eof(); m_query.Next()) {
        Candidate c;
        c.id = id.AsLargeInt();
        c.doklad = doklad.AsString();
        c.typ = typ.AsString();
        c.title = text("znazevm") + QStringLiteral(": ") + c.doklad;
        c.message = u'(' + text("odeslano") + QStringLiteral(", pc: ") + text("zcislopc") +
                    QStringLiteral(", stř.: ") + text("zstredisko") + u')' + cr + text("firma") +
                    QStringLiteral(", IČO: ") + text("ico") + cr + text("poznamka");
        rows.push_back(std::move(c));
    }
    return rows;
}

std::vector<PollCycle::Candidate> PollCycle::ownStamps(const LostClaims& claims)
{
    setLines(m_query, NoticeStatements::selectOwnStamps(claims));
    m_query.Open();
    std::vector<Candidate> ours = readRows();
    m_query.Close();
    for (const Candidate& c : ours)
        trace(QStringLiteral("claim %1 recovered").arg(c.id));
    return ours;
}

std::vector<PollCycle::Candidate> PollCycle::recheckLostClaims(const std::vector<Candidate>& listed)
{
    if (m_lostClaims.empty())
        return {};
    std::vector<Candidate> ours = ownStamps(m_lostClaims);
    // A lost claim not found stays remembered while its notice is still
    // listed as unannounced: a cluster node may apply our stamp only after
    // this look (it came from a node that died), and the claim of this
    // cycle then meets it. Otherwise the notice went to another workstation.
    const auto has = [](const std::vector<Candidate>& rows, qint64 id) {
        return std::any_of(rows.begin(), rows.end(),
                           [id](const Candidate& c) { return c.id == id; });
    };
    LostClaims open;
    for (const auto& claim : m_lostClaims)
        if (!has(ours, claim.first) && has(listed, claim.first))
            open.push_back(claim);
    m_lostClaims = std::move(open);
    return ours;
}

bool PollCycle::claim(const Candidate& row, const QString& filter, const QString& stamp)
{
    setLines(m_query, NoticeStatements::claim(filter, stamp, row.id));
    try {
        m_query.Execute();
    } catch (const DbError& e) {
        // Another workstation holds the row or won it in the cluster.
        if (DbError::isLockConflict(e.code())) {
            trace(QStringLiteral("claim %1 conflict").arg(row.id));
            return false;
        }
        // The stamp may have been made without its answer reaching us: the
        // next cycle looks.
        if (e.serverUnreachable())
            m_lostClaims.emplace_back(row.id, stamp);
        throw;
    }
    const bool mine = m_query.affectedRows() == 1;
    trace(QStringLiteral("claim %1 %2 %3")
              .arg(row.id)
              .arg(mine ? QStringLiteral("won") : QStringLiteral("lost"))
              .arg(m_connection.sessionId()));
    return mine;
}

void PollCycle::runCycle()
{
    const QString filter =
        watchFilter(m_settings.dealerText(), m_settings.branchText(), m_settings.pcText());
    setLines(m_query, NoticeStatements::selectUnannounced(filter));
    m_query.Open();
    const std::vector<Candidate> rows = readRows();
    m_query.Close();
    if (onSelected)
        onSelected();
    std::vector<Candidate> claimed = recheckLostClaims(rows);
    reachedServer();
    m_view.setBlinking(false);
    m_view.setHint(steadyHint);
    trace(QStringLiteral("cycle %1 session %2").arg(rows.size()).arg(m_connection.sessionId()));

    // Each notice is claimed on its own, so a notice another workstation
    // took in between is simply left out.
    const QString stamp = timestampText(m_clock.now());
    bool claimSent = false;
    std::exception_ptr failure;
    if (onClaiming)
        onClaiming();
    for (const Candidate& row : rows) {
        // Our earlier claims of this notice whose answer was lost: settled
        // by this claim, or looked up again when another stamp is found.
        LostClaims earlier;
        const auto isRow = [&](const auto& lost) { return lost.first == row.id; };
        std::copy_if(m_lostClaims.begin(), m_lostClaims.end(), std::back_inserter(earlier), isRow);
        m_lostClaims.erase(std::remove_if(m_lostClaims.begin(), m_lostClaims.end(), isRow),
                           m_lostClaims.end());
        try {
            claimSent = true;
            if (claim(row, filter, stamp)) {
                claimed.push_back(row);
                continue;
            }
            // Taken meanwhile: perhaps by our own earlier claim, applied
            // only now where we look.
            if (!earlier.empty())
                for (Candidate& ours : ownStamps(earlier))
                    claimed.push_back(std::move(ours));
        } catch (const Abandoned&) {
            m_lostClaims.insert(m_lostClaims.end(), earlier.begin(), earlier.end());
            throw;
        } catch (...) {
            m_lostClaims.insert(m_lostClaims.end(), earlier.begin(), earlier.end());
            failure = std::current_exception();
            break;
        }
    }
    // What was claimed is announced even when a later claim failed: it is
    // ours, and no other workstation will show it.
    if (!claimed.empty()) {
        announce(claimed);
        if (claimSent) {
            try {
                m_query.SQL().SaveToFile(QStringLiteral("dotaz.txt"));
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        QCoreApplication::processEvents();
    } else {
        resume();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void PollCycle::announce(const std::vector<Candidate>& claimed)
{
    const Candidate& first = claimed.front();
    const int count = int(claimed.size());
    m_last = {first.doklad, first.typ};
    QString header = first.title;
    if (count > 1)
        header += QStringLiteral(" (+%1!)").arg(count - 1);
    QStringList ids;
    for (const Candidate& c : claimed)
        ids << QString::number(c.id);
    trace(QStringLiteral("announce ") + ids.join(u','));

    if (m_settings.soundOn())
        m_sound.playWave(notificationSound());
    m_view.showAlert(header, first.message);
    m_view.setBlinking(true);
    m_view.setHint(QStringLiteral("Vorna05 - na vědomí - dokladů: %1").arg(count));
}

void PollCycle::reachedServer()
{
    if (m_serverAway) {
        m_serverAway = false;
        m_view.setServerAway(false);
    }
    m_errorToldThisOutage = false;
    m_errorBox.reset(); // the fault is over: its box goes too
}

void PollCycle::failed(const std::exception& e)
{
    // Drop a session that may be broken, so the next cycle starts afresh.
    m_query.Close();
    m_connection.Disconnect();
    const auto* db = dynamic_cast<const DbError*>(&e);
    trace(QStringLiteral("failed ") + ErrorReporter::textOf(e));
    if (db && db->serverUnreachable() && !m_serverAway) {
        m_serverAway = true;
        m_view.setServerAway(true);
    }
    // Told once per outage, in a box that holds nothing up.
    if (!m_errorToldThisOutage) {
        m_errorToldThisOutage = true;
        m_errorBox = m_errors.showModeless(e);
    }
    if (!m_view.alertShowing())
        resume();
}

} // namespace oz
