/*
 * Appends a millisecond-stamped line per call to the file OZNAMKY_TRACE names; an unset or empty
 * variable yields no tracer.
 */
#include "watch/PollTrace.h"

#include <QDateTime>
#include <QFile>

namespace oz {

std::unique_ptr<PollTrace> PollTrace::fromEnvironment()
{
    const QString path = qEnvironmentVariable("OZNAMKY_TRACE");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<PollTrace>(path);
}

void PollTrace::line(const QString& text) const
{
    // The file is opened afresh for each line, so no handle stays open between cycles.
    QFile f(m_path);
    if (!f.open(QIODevice::Append | QIODevice::WriteOnly))
        return; // a trace must never disturb the watch
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    f.write(QByteArray::number(ms) + ' ' + text.toUtf8() + '\n');
}

} // namespace oz
