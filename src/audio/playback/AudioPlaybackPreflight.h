#pragma once

#include "audio/playback/AudioPlayer.h"
#include "core/Error.h"
#include "platform/media/MediaDecoder.h"

#include <optional>

// Checks a note's audio before playback: a data format without a usable
// sample rate or channels, or a player without a usable duration, is
// refused with a short reason and a log line naming only the file name.
class AudioPlaybackPreflight {
public:
    enum class Refusal { invalidSampleRate, noChannels, invalidDuration };

    AudioPlaybackPreflight(MediaDecoder& media, AudioPlayerFactory& players);

    // The player, ready to use; throws AudioPlaybackRefusal or the player's
    // own creation error.
    std::unique_ptr<AudioPlayer> validate(const QString& path);
    // Nothing when the audio-file reader cannot read the file's format.
    std::optional<MediaAudioFormat> readDataFormat(const QString& path);
    static void logRefusal(Refusal refusal, const QString& path);

private:
    MediaDecoder& m_media;
    AudioPlayerFactory& m_players;
};

// "invalid_sample_rate", "no_channels", "invalid_duration".
QString playbackRefusalReasonCode(AudioPlaybackPreflight::Refusal refusal);

// code() is the reason code.
class AudioPlaybackRefusal final : public Error {
public:
    explicit AudioPlaybackRefusal(AudioPlaybackPreflight::Refusal refusal);
    AudioPlaybackPreflight::Refusal refusal() const noexcept { return m_refusal; }

private:
    AudioPlaybackPreflight::Refusal m_refusal;
};
