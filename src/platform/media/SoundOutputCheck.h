#pragma once

class QAudioOutput;

// Called before a media player starts or resumes: points `output` at the
// default sound output and answers whether a stream opens there now. A
// player whose answer is false must not play. Qt 6.4.2's FFmpeg backend
// (QFFmpeg::AudioRenderer) writes its sound to what its audio sink's start()
// returned without looking at it, so a player that plays while that start
// fails crashes on the backend's thread (SIGSEGV in QIODevice::write). The
// start fails with no sound server, and once the sound server the process
// reached has been stopped or restarted, until Qt 6.4's PulseAudio engine
// connects again (some seconds later, if ever) while it still lists the
// devices it knew. GUI thread; opens and closes one stream, a round trip to
// the sound server.
bool prepareSoundOutput(QAudioOutput& output);
