#pragma once

#include <QString>

namespace oz {

// Opens a file with the program the desktop associates with it, without
// waiting for that program.
class Shell
{
public:
    virtual ~Shell() = default;
    virtual void openFile(const QString& path) = 0;
};

class DesktopShell final : public Shell
{
public:
    void openFile(const QString& path) override;
};

} // namespace oz
