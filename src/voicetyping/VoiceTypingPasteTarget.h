#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class SettingsStore;

// Where a finished dictation is pasted, stored as its raw text under
// "voiceTypingPasteTarget".
enum class VoiceTypingPasteTarget {
    // The application frontmost when the dictation started, brought back to
    // the front when needed.
    dictationStartApp,
    // Whatever application is frontmost at delivery; none is brought back.
    frontmostApp,
};

QString rawText(VoiceTypingPasteTarget target);
std::optional<VoiceTypingPasteTarget> voiceTypingPasteTargetFromRaw(QStringView raw);

// Exactly "frontmostApp" reads as frontmostApp; anything else (absent, another
// type, another text in any case) as dictationStartApp. Read afresh each call.
VoiceTypingPasteTarget readVoiceTypingPasteTarget(const SettingsStore& settings);
