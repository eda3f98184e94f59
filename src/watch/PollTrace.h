#pragma once

#include <QString>
#include <memory>

namespace oz {

// A line per poll cycle, claim and announcement, for the fleet harness and
// for an administrator chasing a fault: written only when the environment
// variable OZNAMKY_TRACE names a file. Nothing is written otherwise.
class PollTrace
{
public:
    static std::unique_ptr<PollTrace> fromEnvironment();
    explicit PollTrace(QString path) : m_path(std::move(path)) {}
    void line(const QString& text) const;

private:
    QString m_path;
};

} // namespace oz
