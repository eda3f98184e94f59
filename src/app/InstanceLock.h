#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace oz {

// One watcher per user and suite folder. The desktop starts it at every
// login and the user may start it again from the menu; a second one would
// put a second icon in the tray and poll twice. The lock lives in the
// user's runtime folder, so other users and other suite folders (a test
// copy against another database) are not concerned, and a log-out ends it.
class InstanceLock
{
public:
    // Takes the lock for this Application directory in lockDirectory
    // (empty: the user's runtime folder).
    explicit InstanceLock(const QString& appDir, const QString& lockDirectory = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another running watcher holds the lock. When the lock cannot be
    // taken for any other reason (no runtime folder, no rights), the
    // program runs anyway: two icons are better than no watcher.
    bool anotherRuns() const { return m_anotherRuns; }
    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
    bool m_anotherRuns = false;
};

} // namespace oz
