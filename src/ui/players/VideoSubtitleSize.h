#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The user's subtitle size, stored as its raw text.
enum class VideoSubtitleSize { small, medium, large };

inline constexpr std::array<VideoSubtitleSize, 3> kAllVideoSubtitleSizes{
    VideoSubtitleSize::small, VideoSubtitleSize::medium, VideoSubtitleSize::large};

QString videoSubtitleSizeRawText(VideoSubtitleSize size);
// Only the exact raw texts: "Medium" is no size.
std::optional<VideoSubtitleSize> videoSubtitleSizeFromRaw(QStringView raw);
// The localised label ("Font_Small" …).
QString videoSubtitleSizeDisplayName(VideoSubtitleSize size);
// The overlay's size factor: 0.85, 1.0, 1.25.
double videoSubtitleSizeScale(VideoSubtitleSize size);
// The factor of a stored raw text; one that is no size counts as medium.
double videoSubtitleSizeScale(QStringView raw);
