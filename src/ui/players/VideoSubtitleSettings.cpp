/*
 * Loads the subtitle offset and size text from the settings store in the constructor and answers
 * reads from its own members afterwards. Each setter updates the member, then the store, and
 * signals last, so a slot finds both already changed.
 */
#include "ui/players/VideoSubtitleSettings.h"

#include "ui/players/VideoPlayerSettings.h"
#include "ui/players/VideoSubtitleSize.h"

VideoSubtitleSettings::VideoSubtitleSettings(SettingsStore& settings, QObject* parent)
    : QObject(parent), m_settings(settings),
      m_subtitleOffset(VideoPlayerSettings::subtitleOffset.read(settings)),
      m_subtitleSizeRaw(VideoPlayerSettings::subtitleSize.read(settings)) {}

void VideoSubtitleSettings::setSubtitleOffset(double offset) {
    // A stored offset that is not a number (a hand-edited file) equals
    // nothing, so any new value replaces it.
    if (offset == m_subtitleOffset)
        return;
    m_subtitleOffset = offset;
    VideoPlayerSettings::subtitleOffset.write(m_settings, offset);
    Q_EMIT subtitleOffsetChanged();
}

void VideoSubtitleSettings::setSubtitleSizeRaw(const QString& raw) {
    if (raw == m_subtitleSizeRaw)
        return;
    m_subtitleSizeRaw = raw;
    VideoPlayerSettings::subtitleSize.write(m_settings, raw);
    Q_EMIT subtitleSizeChanged();
}

double VideoSubtitleSettings::subtitleSizeScale() const {
    // Worked out from the text at each call, so there is no second value to keep in step.
    return videoSubtitleSizeScale(m_subtitleSizeRaw);
}
