#pragma once

#include "platform/settings/SettingKey.h"

// The video players' own settings keys; both hold for every video and both
// display modes.
namespace VideoPlayerSettings {

// The subtitle's displacement from its place, as a fraction of the shown
// picture's height; negative is up.
inline const SettingKey<double> subtitleOffset{QStringLiteral("videoPlayer.subtitleOffset"), 0.0};
// The raw text of a VideoSubtitleSize.
inline const SettingKey<QString> subtitleSize{QStringLiteral("videoPlayer.subtitleSize"), QStringLiteral("medium")};

} // namespace VideoPlayerSettings
