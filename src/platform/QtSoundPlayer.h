#pragma once

#include "platform/VoiceAnnouncer.h"

#include <memory>

// The sound player of the program: Qt Multimedia's sound effect on the
// default audio output. Kept apart from the platform library so that only
// what plays sound links Qt Multimedia.
namespace lc {

// A player that waits for each file to load (at most 3 s) and to finish
// playing (at most its length by its header plus a second, 30 s in all); a
// file that cannot be loaded, or any file when the station had no audio
// output as the player was made, plays nothing. Make it on the program's
// main thread.
std::unique_ptr<SoundPlayer> makeQtSoundPlayer();

} // namespace lc
