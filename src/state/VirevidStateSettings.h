#pragma once

#include "platform/settings/SettingKey.h"
#include "voicetyping/HoldToRecordSettings.h"

#include <QString>

// The settings keys the app-wide state reads and writes, each declared once
// with its type and default.
namespace VirevidStateSettings {

// Stored settings, read on every access.
inline const SettingKey<bool> isModelFirstTimeLoad{QStringLiteral("isModelFirstTimeLoad"), true};
inline const SettingKey<bool> hasCompletedModelSwapMigration{QStringLiteral("hasCompletedModelSwapMigration"), false};
inline const SettingKey<bool> useAUHALRecorder{QStringLiteral("useAUHALRecorder"), true};
inline const SettingKey<QString> lastRecordingDeviceId{QStringLiteral("lastRecordingDeviceId"), QString()};
// Raw text of MaxRecordingDuration.
inline const SettingKey<QString> maxRecordingDuration{QStringLiteral("maxRecordingDuration"), QStringLiteral("Unlimited")};
inline const SettingKey<bool> disableParakeetProgressStream{QStringLiteral("disableParakeetProgressStream"), false};
// Raw text of ASRBackend; may hold a retired or unknown identifier (read as
// Parakeet). Absent, it is the system speech backend: on Linux the one
// recogniser that works without a download.
inline const SettingKey<QString> activeASRBackend{QStringLiteral("activeASRBackend"),
                                                  QStringLiteral("appleSpeechTranscriber")};
inline const SettingKey<bool> appleSpeechVolatileHUDPreviewEnabled{QStringLiteral("appleSpeechVolatileHUDPreviewEnabled"),
                                                                   false};
inline const SettingKey<bool> useSourceFilenameForImportedFiles{QStringLiteral("useSourceFilenameForImportedFiles"),
                                                                false};
inline const SettingKey<bool> removeFillerWordsEnabled{QStringLiteral("removeFillerWordsEnabled"), false};
inline const SettingKey<bool> autoGenerateTitleEnabled{QStringLiteral("autoGenerateTitleEnabled"), false};
inline const SettingKey<bool> aiChatEnabled{QStringLiteral("aiChatEnabled"), true};
inline const SettingKey<bool> translationEnabled{QStringLiteral("translationEnabled"), false};
inline const SettingKey<QString> translationTargetLanguage{QStringLiteral("translationTargetLanguage"), QString()};
// Raw text of VirevidState::AutoDeletePeriod.
inline const SettingKey<QString> autoDeletePeriod{QStringLiteral("autoDeletePeriod"), QStringLiteral("One Year")};

// Copied once at construction into published mirrors; their writers write back.
inline const SettingKey<bool> soundEffectsEnabled{QStringLiteral("soundEffectsEnabled"), true};
inline const SettingKey<QString> transcriptionMode{QStringLiteral("transcriptionMode"), QStringLiteral("fast")};
inline const SettingKey<bool> autoCopyToClipboard{QStringLiteral("autoCopyToClipboard"), true};
inline const SettingKey<bool> keyboardShortcutsEnabled{QStringLiteral("keyboardShortcutsEnabled"), true};
inline const SettingKey<bool> autoDeleteEnabled{QStringLiteral("autoDeleteEnabled"), false};
inline const SettingKey<bool> deleteOversizedFilesEnabled{QStringLiteral("deleteOversizedFilesEnabled"), false};
// Values below 1 count as absent.
inline const SettingKey<qint64> maxAudioFileSizeMB{QStringLiteral("maxAudioFileSizeMB"), 50};

// The transcription language is stored per backend under keys built by
// LanguagesState::languageSettingsKey; these two are the older fallbacks.
inline const QString selectedLanguageCodePrefix = QStringLiteral("selectedLanguageCode_");
inline const SettingKey<QString> selectedLanguageCodeVirevid{QStringLiteral("selectedLanguageCode_virevid"), QString()};
inline const SettingKey<QString> selectedLanguageCode{QStringLiteral("selectedLanguageCode"), QString()};

// Login item and taskbar presence.
inline const SettingKey<bool> launchAtLoginDesired{QStringLiteral("launchAtLoginDesired"), false};
inline const SettingKey<bool> loginItemTeamIDRepairDone{QStringLiteral("loginItemTeamIDRepairDone"), false};
inline const SettingKey<bool> hideDockIcon{QStringLiteral("hideDockIcon"), false};

// Keys of other subsystems that the deferred start-up reads or writes.
inline const SettingKey<bool> persistenceOptimizationsDisabled{QStringLiteral("persistenceOptimizationsDisabled"), false};
inline const SettingKey<qint64> qwenMLXFailCount{QStringLiteral("qwenMLXFailCount"), 0};
inline const SettingKey<bool>& fnKeyDictationEnabled = HoldToRecordSettings::fnKeyDictationEnabled;
inline const SettingKey<bool> hasCompletedOnboarding{QStringLiteral("hasCompletedOnboarding"), false};

} // namespace VirevidStateSettings
