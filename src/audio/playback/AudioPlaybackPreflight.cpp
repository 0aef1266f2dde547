/*
 * Decides whether a file may be played: the data format is checked first because it needs no
 * player, then a player is created and its duration checked. Each refusal is logged and thrown
 * with one reason code, which also serves as the error's code. On success the caller receives the
 * very player that was checked.
 */
#include "audio/playback/AudioPlaybackPreflight.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// NaN, both infinities, zero and negative values all fail.
bool isPositiveFinite(double value) {
    return std::isfinite(value) && value > 0;
}

QString userTextFor(AudioPlaybackPreflight::Refusal refusal) {
    switch (refusal) {
    case AudioPlaybackPreflight::Refusal::invalidSampleRate:
        return QCoreApplication::translate("AudioPlaybackRefusal", "The audio file has no valid sample rate.");
    case AudioPlaybackPreflight::Refusal::noChannels:
        return QCoreApplication::translate("AudioPlaybackRefusal", "The audio file has no audio channels.");
    case AudioPlaybackPreflight::Refusal::invalidDuration:
        return QCoreApplication::translate("AudioPlaybackRefusal", "The audio file has no valid duration.");
    }
    return {};
}

} // namespace

AudioPlayerUnavailableError::AudioPlayerUnavailableError()
    : Error(u"playback_unavailable"_s, QCoreApplication::translate("AudioPlayer", "Playback is not available yet."),
            u"no audio player is built"_s) {}

// Never returns a player, so with this factory validate ends in this error unless the format was
// refused before.
std::unique_ptr<AudioPlayer> NullAudioPlayerFactory::create(const QString&) {
    throw AudioPlayerUnavailableError();
}

QString playbackRefusalReasonCode(AudioPlaybackPreflight::Refusal refusal) {
    switch (refusal) {
    case AudioPlaybackPreflight::Refusal::invalidSampleRate: return u"invalid_sample_rate"_s;
    case AudioPlaybackPreflight::Refusal::noChannels: return u"no_channels"_s;
    case AudioPlaybackPreflight::Refusal::invalidDuration: return u"invalid_duration"_s;
    }
    return {};
}

AudioPlaybackRefusal::AudioPlaybackRefusal(AudioPlaybackPreflight::Refusal refusal)
    : Error(playbackRefusalReasonCode(refusal), userTextFor(refusal), u"playback refused reason="_s
                                                                          + playbackRefusalReasonCode(refusal)),
      m_refusal(refusal) {}

AudioPlaybackPreflight::AudioPlaybackPreflight(MediaDecoder& media, AudioPlayerFactory& players)
    : m_media(media), m_players(players) {}

std::optional<MediaAudioFormat> AudioPlaybackPreflight::readDataFormat(const QString& path) {
    // Media errors alone mean "format unknown"; any other exception passes through to the caller.
    try {
        return m_media.probeAudioFile(path).format;
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

std::unique_ptr<AudioPlayer> AudioPlaybackPreflight::validate(const QString& path) {
    // Logs, then hands back the error for the caller to throw. A file "note.wav" with 0 channels
    // logs "refused file=note.wav reason=no_channels".
    const auto refuse = [&path](Refusal refusal) {
        logRefusal(refusal, path);
        return AudioPlaybackRefusal(refusal);
    };
    // An unreadable format is no refusal: both checks are skipped and the player has the last word
    // on the file.
    if (const std::optional<MediaAudioFormat> format = readDataFormat(path)) {
        if (!isPositiveFinite(format->sampleRate))
            throw refuse(Refusal::invalidSampleRate);
        if (format->channels == 0)
            throw refuse(Refusal::noChannels);
    }
    // A creation error leaves from here as it is, without a refusal line in the log.
    std::unique_ptr<AudioPlayer> player = m_players.create(path);
    // A player that knows no duration reports NaN and is refused here; the throw destroys it on
    // the way out.
    if (!isPositiveFinite(player->duration()))
        throw refuse(Refusal::invalidDuration);
    return player;
}

void AudioPlaybackPreflight::logRefusal(Refusal refusal, const QString& path) {
    // The file name only: the folders above it may name the user.
    logLine(u"Playback", u"refused file=%1 reason=%2"_s.arg(QFileInfo(path).fileName(), playbackRefusalReasonCode(refusal)));
}
