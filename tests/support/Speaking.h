#pragma once

#include "base/Paths.h"

#include <QString>

namespace tolva::test {

/// Writes `sentence` as spoken English into the WAV file `clip`, followed by a second of silence: a person
/// lets go of the key a moment after the last word, and the silence carries the words through the sound
/// server's buffers before the take ends, however slow the machine. False when the voice could not be made.
[[nodiscard]] bool writeSpokenClip(const Path& clip, const QString& sentence, int wordsPerMinute = 175);

/// Writes `sentence` said by the flite voice `voice` into the WAV file `clip`, followed by a second of silence, as
/// above.
[[nodiscard]] bool writeVoiceClip(const Path& clip, const QString& sentence, const QString& voice);

/// Rewrites the 16-bit mono WAV file `clip` so that its sound stays at `db` (relative to full scale) from its
/// first sample to the silence that ends it: the words and the short gaps between them alike, as from a microphone
/// whose gain control holds the level steady. Nothing in the level then tells the speech from the room.
[[nodiscard]] bool holdLevel(const Path& clip, double db);

/// Plays `clip` into the test desktop's speaker, which its microphone hears, and waits until it has been played.
[[nodiscard]] bool say(const Path& clip);

} // namespace tolva::test
