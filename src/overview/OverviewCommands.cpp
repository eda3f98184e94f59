/*
 * Readies the overview window for one selection before it is shown. It returns false, leaving the
 * window unchanged, when the watch filter is unused. Otherwise it copies the main connection's
 * settings onto the window's own connection and replaces the list's SQL with the select. Then it
 * connects the own connection and runs an update built from that same select, which stamps the
 * rows. The list is not opened here; the window opens it when it shows.
 */
#include "overview/OverviewCommands.h"

#include "overview/OverviewWindow.h"
#include "platform/Clock.h"
#include "platform/DateText.h"
#include "watch/WatchFilter.h"
#include "watch/WatchSettings.h"

namespace oz {

bool prepareOverview(Selection selection, OverviewWindow& window, const WatchSettings& settings,
                     DbConnection& mainConnection, const Clock& clock)
{
    const QString dealers = settings.dealerText(), branch = settings.branchText(),
                  pcs = settings.pcText();
    if (watchFilterUnused(dealers, branch, pcs))
        return false;
    // The copied settings give the stamp a separate session on the same server as the list.
    DbConnection& own = window.ownConnection();
    own.setHostName(mainConnection.HostName());
    own.setPort(mainConnection.Port());
    own.setUser(mainConnection.User());
    own.setPassword(mainConnection.Password());
    own.setDatabase(mainConnection.Database());
    own.setProperties(mainConnection.Properties());

    DbQuery& list = window.list();
    // The list is closed before its SQL is replaced, so the new select takes effect at the next
    // Open.
    list.Close();
    list.SQL().clear();
    const QStringList select = NoticeStatements::selectOverview(selection, clock.today(),
                                                                watchFilter(dealers, branch, pcs));
    list.SQL().setLines(select);

    own.Connect();
    DbQuery stamp;
    stamp.setConnection(&own);
    // The stamp reuses the select's conditions, so it covers exactly the rows the list will show.
    stamp.SQL().setLines(NoticeStatements::stampOverview(select, timestampText(clock.now())));
    stamp.Execute();
    return true;
}

} // namespace oz
