#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace oz::test {

class TestDb;

// A user's suite folder as the launcher lays it out: <root>/vorna05.ini
// pointing at the test database, and <root>/oznamky/ holding a link to the
// built program and its INI file (workstation 12 watched, a poll every
// second, no sound). Runs the real program from there, as the launcher does.
class SuiteFolder
{
public:
    SuiteFolder(const TestDb& db, const QString& program);
    ~SuiteFolder();

    QString root() const { return m_dir.path() + u'/'; }
    QString appDir() const { return root() + QStringLiteral("oznamky/"); }
    QString link() const { return appDir() + QStringLiteral("oznamky"); }

    // Starts the program through the link, in its folder, with this
    // process's environment less any platform chosen for it.
    std::unique_ptr<QProcess> start() const;
    // Ends a started program and waits for it.
    static void stop(QProcess& program);

private:
    QTemporaryDir m_dir;
};

} // namespace oz::test
