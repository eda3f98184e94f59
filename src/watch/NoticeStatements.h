#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace oz::NoticeStatements {

// The statements the watcher runs on the notice table, as the lines of a
// query. Values come in already checked: the watch filter from watchFilter(),
// timestamps from timestampText(), ids as numbers.

// Every notice for this workstation that nobody has announced yet.
QStringList selectUnannounced(const QString& filter);

// Stamps one notice as announced, but only while nobody else has: the
// workstation whose statement changes the row owns the notice.
QStringList claim(const QString& filter, const QString& timestamp, qint64 id);

// The notices among the given (id, stamp) pairs that carry exactly that
// stamp: claims whose answer was lost with the connection.
QStringList selectOwnStamps(const std::vector<std::pair<qint64, QString>>& claims);

} // namespace oz::NoticeStatements
