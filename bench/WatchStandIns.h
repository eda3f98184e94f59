#pragma once

#include "platform/MessageBox.h"
#include "platform/SoundPlayer.h"
#include "watch/WatchSettings.h"

#include <cstdio>

// What the watcher's benchmarks give it in place of a person: settings for
// workstation 12, a box that only counts (and prints) what it is shown, a
// silent speaker.
namespace oz::bench {

struct Workstation12 : WatchSettings
{
    explicit Workstation12(bool sound = false) : m_sound(sound) {}
    QString dealerText() const override { return QStringLiteral("0"); }
    QString branchText() const override { return QStringLiteral("0"); }
    QString pcText() const override { return QStringLiteral("12"); }
    bool soundOn() const override { return m_sound; }
    QString intervalText() const override { return QStringLiteral("60"); }

private:
    bool m_sound;
};

struct CountingBox : MessageBox
{
    int shown = 0;
    void show(const QString&, const QString& text, Icon) override
    {
        ++shown;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    std::unique_ptr<Modeless> showModeless(const QString& c, const QString& text, Icon i) override
    {
        show(c, text, i);
        return nullptr;
    }
};

struct NoSound : SoundPlayer
{
    void playWave(const QByteArray&) override {}
};

} // namespace oz::bench
