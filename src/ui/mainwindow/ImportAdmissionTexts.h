/*
 * Holds the wording that ImportAdmissionViewModel puts on the drop area, the import button, the
 * file panel and its warning alerts. The view model calls text() on a constant each time it needs
 * the string and keeps no copy.
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of importing by drop or by the import button.
namespace ImportAdmissionTexts {

inline constexpr LocalizedText kDropToImport{"ImportAdmission", "drop_to_import", "Drop to import", "Drop to import"};
// Serves as the button's accessibility label and, while import is available, as its help text too,
// so a change here alters both.
inline constexpr LocalizedText kImportAudioVideo{"ImportAdmission", "import_audio_video", "Import audio or video file",
                                                 "Import audio or video file"};
inline constexpr LocalizedText kImportTitle{"ImportAdmission", "import_title", "Import Audio or Video",
                                            "Import Audio or Video"};
inline constexpr LocalizedText kImportMessage{"ImportAdmission", "import_message",
                                              "Select an audio or video file to transcribe",
                                              "Select an audio or video file to transcribe"};
// Shares its third string with kImportBlockedMessage; the key and the last string tell the two
// apart.
inline constexpr LocalizedText kImportBlockedTitle{"ImportAdmission", "import_blocked_while_recording_title",
                                                   "Import refused because a recording is in progress",
                                                   "Recording in Progress"};
inline constexpr LocalizedText kImportBlockedMessage{"ImportAdmission", "import_blocked_while_recording",
                                                     "Import refused because a recording is in progress",
                                                     "Stop the current recording before importing a file."};
// Shown once per batch, not per file: with five files of which two are unsupported, the three
// others are imported first, then one alert opens.
inline constexpr LocalizedText kUnsupportedFileTitle{"ImportAdmission", "unsupported_file_type",
                                                     "Unsupported file type", "Unsupported file type"};
// Also the body of the import failed alert when the failure brings no user text, as with an
// unreadable dropped item.
inline constexpr LocalizedText kUnsupportedFileMessage{"ImportAdmission", "unsupported_file_type_message",
                                                       "This file type is not supported",
                                                       "This file type is not supported"};
inline constexpr LocalizedText kImportFailedTitle{"ImportAdmission", "audio.import.failed.title", "Audio import failed",
                                                  "Audio import failed"};
inline constexpr LocalizedText kOk{"ImportAdmission", "ok", "OK", "OK"};

} // namespace ImportAdmissionTexts
