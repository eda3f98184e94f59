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
    DbConnection& own = window.Zmysqldatabase2;
    own.setHostName(mainConnection.HostName());
    own.setPort(mainConnection.Port());
    own.setUser(mainConnection.User());
    own.setPassword(mainConnection.Password());
    own.setDatabase(mainConnection.Database());
    own.setProperties(mainConnection.Properties());

    DbQuery& list = window.ZMysqlQuery1;
    list.Close();
    list.SQL().clear();
    const QStringList select =
        Selections::selectLines(selection, clock.today(), watchFilter(dealers, branch, pcs));
    for (const QString& line : select)
        list.SQL().add(line);

    own.Connect();
    DbQuery stamp;
    stamp.setConnection(&own);
    for (const QString& line : Selections::stampLines(select, timestampText(clock.now())))
        stamp.SQL().add(line);
    stamp.Execute();
    return true;
}

} // namespace oz
