#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// Spoken announcements from recorded sound files: a word ("总计") followed by
// an amount in Chinese capitals ("壹佰元整"), one file per word and per
// character (folder/<name>.wav). Announcements play one at a time on a worker
// thread, in the order they were asked for; asking never waits.
namespace lc {

class JobQueue;

// Plays one sound file and returns when it has finished (or failed). It is
// created on the caller's thread and then used only on the announcer's.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // False when the file could not be played; the announcer goes on.
    virtual bool play(const QString& file) = 0;
};

class VoiceAnnouncer {
public:
    VoiceAnnouncer(const QString& soundFolder, std::unique_ptr<SoundPlayer> player);
    // Drops the announcements that have not started and waits for the
    // playing one to reach the end of its current file.
    ~VoiceAnnouncer();
    VoiceAnnouncer(const VoiceAnnouncer&) = delete;
    VoiceAnnouncer& operator=(const VoiceAnnouncer&) = delete;

    // Queues the word and the characters of `capitals`; returns at once.
    void announce(const QString& word, const QString& capitals);
    // Waits until every announcement asked for so far has played.
    void waitUntilIdle();

    // The files an announcement plays, in order: the word's, then each
    // character's; names without a file are left out.
    static QStringList soundFiles(const QString& soundFolder, const QString& word, const QString& capitals);

private:
    QString m_folder;
    std::unique_ptr<SoundPlayer> m_player;
    std::atomic<bool> m_closing{false};
    std::unique_ptr<JobQueue> m_queue; // last: its worker ends before the player goes
};

} // namespace lc
