#pragma once

#include "core/LocalizedText.h"
#include "ui/mainwindow/ModelLoadingViewModel.h"

// The phrases of a speaker identification run's phases. Unpacking shares the
// model loading view's text, so one catalogue entry serves both.
namespace SpeakerProgressTexts {

// "%1" and "%2" stand for the megabytes received and the megabytes in all.
inline constexpr LocalizedText kDownloadingMB{"SpeakerProgressText", "speaker_downloading_mb",
                                              "Downloading model… %d/%d MB",
                                              "Downloading model\u2026 %1/%2 MB"};
inline constexpr LocalizedText kDownloading{"SpeakerProgressText", "speaker_downloading",
                                            "Downloading speaker model…", "Downloading speaker model\u2026"};
inline constexpr const LocalizedText& kExtracting = kModelExtractingText;
// In place of unpacking when the model's files are checked after their download.
inline constexpr LocalizedText kVerifying{"SpeakerProgressText", "speaker_verifying", "Verifying speaker model…",
                                          "Verifying speaker model\u2026"};
inline constexpr LocalizedText kPreparing{"SpeakerProgressText", "speaker_preparing", "Preparing speaker model…",
                                          "Preparing speaker model\u2026"};
inline constexpr LocalizedText kDetecting{"SpeakerProgressText", "speaker_detecting", "Identifying speakers…",
                                          "Identifying speakers\u2026"};

} // namespace SpeakerProgressTexts
