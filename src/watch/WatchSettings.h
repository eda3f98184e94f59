#pragma once

#include <QString>

namespace oz {

// The watch settings as they stand in the settings window's fields, read
// afresh by every poll and every overview command.
class WatchSettings
{
public:
    virtual ~WatchSettings() = default;
    virtual QString dealerText() const = 0;
    virtual QString branchText() const = 0;
    virtual QString pcText() const = 0;
    virtual bool soundOn() const = 0;
    virtual QString intervalText() const = 0;
};

} // namespace oz
