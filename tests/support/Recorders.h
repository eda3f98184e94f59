#pragma once

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/Shell.h"
#include "platform/SoundPlayer.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace oz::test {

// Stand-ins for what cannot happen inside a test: a person closing a modal
// box, a viewer, an installer, a speaker. Each records what it was given.

class RecordingMessageBox final : public MessageBox
{
public:
    struct Shown
    {
        QString caption;
        QString text;
        Icon icon;
        bool modal = true;
    };
    void show(const QString& caption, const QString& text, Icon icon) override
    {
        shown.append({caption, text, icon, true});
        if (onShow)
            onShow();
    }
    // A modeless box counts as open until its handle goes or the test
    // "closes" it with closeModeless().
    class Open final : public Modeless
    {
    public:
        Open(RecordingMessageBox& owner, int index) : m_owner(owner), m_index(index)
        {
            m_owner.openModeless.insert(index);
        }
        ~Open() override { m_owner.openModeless.remove(m_index); }
        bool isOpen() const override { return m_owner.openModeless.contains(m_index); }

    private:
        RecordingMessageBox& m_owner;
        int m_index;
    };
    std::unique_ptr<Modeless> showModeless(const QString& caption, const QString& text,
                                           Icon icon) override
    {
        shown.append({caption, text, icon, false});
        return std::make_unique<Open>(*this, int(shown.size()) - 1);
    }
    // the reader closes every modeless box still open
    void closeModeless() { openModeless.clear(); }
    QSet<int> openModeless;
    QStringList texts() const
    {
        QStringList t;
        for (const Shown& s : shown)
            t << s.text;
        return t;
    }
    QList<Shown> shown;
    std::function<void()> onShow; // runs "while the box is open"
};

class RecordingShell final : public Shell
{
public:
    void openFile(const QString& path) override { opened.append(path); }
    QStringList opened;
};

class RecordingProcesses final : public Processes
{
public:
    Result runHiddenAndWait(const QString& program, const QStringList& arguments) override
    {
        waited.append(QStringList{program} + arguments);
        if (onRun)
            return onRun(program, arguments);
        return {true, 0, {}};
    }
    bool startDetached(const QString& programPath) override
    {
        detached.append(programPath);
        return startResult;
    }
    QList<QStringList> waited;
    QStringList detached; // the program paths, as given
    bool startResult = true;
    std::function<Result(const QString&, const QStringList&)> onRun;
};

class RecordingSound final : public SoundPlayer
{
public:
    void playWave(const QByteArray& wave) override { played.append(wave); }
    QList<QByteArray> played;
};

class MockClock final : public Clock
{
public:
    explicit MockClock(QDateTime t = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0))) : m_now(t) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& t) { m_now = t; }
    void advance(int seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

} // namespace oz::test
