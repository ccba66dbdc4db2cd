#include "platform/QtSoundPlayer.h"

#include <QAudioDevice>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace lc {

namespace {

constexpr int kLoadTimeoutMs = 3000;
constexpr int kPlayTimeoutMs = 30000;
constexpr int kPlayMarginMs = 1000;

// How long a PCM wave file plays, from its header's byte rate and its size
// (plus a margin): the longest wait for its end. The overall limit when the
// header cannot tell.
int playTimeoutMs(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return kPlayTimeoutMs;
    const QByteArray head = f.read(32);
    if (head.size() < 32 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return kPlayTimeoutMs;
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
    const quint32 byteRate = quint32(b[28]) | quint32(b[29]) << 8 | quint32(b[30]) << 16 | quint32(b[31]) << 24;
    if (byteRate == 0)
        return kPlayTimeoutMs;
    const qint64 ms = f.size() * 1000 / byteRate + kPlayMarginMs;
    return int(std::min<qint64>(ms, kPlayTimeoutMs));
}

class QtSoundPlayer : public SoundPlayer {
public:
    // Asked once, on the thread that makes the player (the program's): without
    // an output a sound effect "plays" without ever ending.
    QtSoundPlayer()
        : m_hasOutput(!QMediaDevices::defaultAudioOutput().isNull())
    {
    }

    bool play(const QString& file) override
    {
        if (!m_hasOutput)
            return false;
        // Made and destroyed here, on the announcer's thread, which owns it.
        QSoundEffect effect;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
            if (effect.status() != QSoundEffect::Loading)
                loop.quit();
        });
        effect.setSource(QUrl::fromLocalFile(file));
        if (effect.status() == QSoundEffect::Loading || effect.status() == QSoundEffect::Null) {
            timer.start(kLoadTimeoutMs);
            loop.exec();
        }
        if (effect.status() != QSoundEffect::Ready)
            return false;

        QObject::disconnect(&effect, &QSoundEffect::statusChanged, &loop, nullptr);
        QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
            if (!effect.isPlaying())
                loop.quit();
        });
        QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
            if (effect.status() == QSoundEffect::Error)
                loop.quit();
        });
        effect.play();
        if (!effect.isPlaying() || effect.status() == QSoundEffect::Error)
            return false;
        timer.start(playTimeoutMs(file));
        loop.exec();
        const bool played = timer.isActive() && effect.status() != QSoundEffect::Error;
        effect.stop();
        return played;
    }

private:
    bool m_hasOutput;
};

} // namespace

std::unique_ptr<SoundPlayer> makeQtSoundPlayer()
{
    return std::make_unique<QtSoundPlayer>();
}

} // namespace lc
