#pragma once

#include "watch/NoticeStatements.h"

namespace oz {

class Clock;
class DbConnection;
class OverviewWindow;
class WatchSettings;

// What each of the six overview commands does before the window shows:
// write the select into the overview's query and stamp, on the overview's
// own connection, every notice of the range that was never announced (so
// the poll does not announce it afterwards). False when no address is set
// and nothing is to be shown.
bool prepareOverview(Selection selection, OverviewWindow& window, const WatchSettings& settings,
                     DbConnection& mainConnection, const Clock& clock);

} // namespace oz
