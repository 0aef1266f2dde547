#pragma once

#include "platform/settings/SettingKey.h"

// The detail page's own settings keys.
namespace DetailPageSettings {

// The transcript's font size as the raw text of a FontSizeOption.
inline const SettingKey<QString> detailedTranscriptFontSize{QStringLiteral("detailedTranscriptFontSize"),
                                                            QStringLiteral("medium")};
// The width of the AI chat panel beside the transcript.
inline const SettingKey<double> aiChatPanelWidth{QStringLiteral("aiChatPanelWidth"), 420.0};

} // namespace DetailPageSettings
