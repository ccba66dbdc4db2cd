/*
 * Turns a word and an amount in capitals into a list of .wav paths and plays them in turn inside
 * one queued job. The list is built when the job runs, not when announce() is called.
 */
#include "platform/VoiceAnnouncer.h"

#include "platform/JobQueue.h"

#include <QDir>
#include <QFileInfo>

namespace lc {

VoiceAnnouncer::VoiceAnnouncer(const QString& soundFolder, std::unique_ptr<SoundPlayer> player)
    : m_folder(soundFolder), m_player(std::move(player)), m_queue(std::make_unique<JobQueue>(QStringLiteral("voice")))
{
}

VoiceAnnouncer::~VoiceAnnouncer()
{
    // Set first, so that a running job stops before its next file; the queue then goes while
    // m_player still exists.
    m_closing = true;
    m_queue->discardPending();
    m_queue.reset();
}

void VoiceAnnouncer::announce(const QString& word, const QString& capitals)
{
    if (!m_player)
        return;
    m_queue->post([this, word, capitals] {
        for (const QString& file : soundFiles(m_folder, word, capitals)) {
            if (m_closing)
                return;
            m_player->play(file);
        }
    });
}

void VoiceAnnouncer::waitUntilIdle()
{
    m_queue->waitUntilIdle();
}

QStringList VoiceAnnouncer::soundFiles(const QString& soundFolder, const QString& word, const QString& capitals)
{
    const QDir folder(soundFolder);
    QStringList files;
    auto add = [&](const QString& name) {
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
            return;
        const QString file = folder.filePath(name + QStringLiteral(".wav"));
        if (QFileInfo(file).isFile())
            files << file;
    };
    add(word);
    // One file per character (a surrogate pair counts as one character).
    for (qsizetype i = 0; i < capitals.size(); ++i) {
        // For a pair n is 2 and i moves on to its low half, which the loop's ++i then passes;
        // otherwise n is 1.
        const qsizetype n = capitals.at(i).isHighSurrogate() && i + 1 < capitals.size() ? 2 : 1;
        add(capitals.mid(i, n));
        i += n - 1;
    }
    return files;
}

} // namespace lc
