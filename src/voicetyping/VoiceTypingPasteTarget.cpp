/*
 * Converts the paste target to and from its stored text. The reading side hands rawText to the
 * lookup as the spelling of each case, so the texts are written once and both directions stay in
 * step.
 */
#include "voicetyping/VoiceTypingPasteTarget.h"

#include "core/RawText.h"
#include "voicetyping/VoiceTypingSettings.h"

using namespace Qt::Literals::StringLiterals;

QString rawText(VoiceTypingPasteTarget target) {
    switch (target) {
    case VoiceTypingPasteTarget::dictationStartApp:
        // Leaves the switch for the return below, which also gives a value outside the enum a
        // text.
        break;
    case VoiceTypingPasteTarget::frontmostApp:
        return u"frontmostApp"_s;
    }
    return u"dictationStartApp"_s;
}

std::optional<VoiceTypingPasteTarget> voiceTypingPasteTargetFromRaw(QStringView raw) {
    return valueFromRawText<VoiceTypingPasteTarget>(
        {VoiceTypingPasteTarget::dictationStartApp, VoiceTypingPasteTarget::frontmostApp}, raw,
        [](VoiceTypingPasteTarget target) { return rawText(target); });
}

VoiceTypingPasteTarget readVoiceTypingPasteTarget(const SettingsStore& settings) {
    return voiceTypingPasteTargetFromRaw(VoiceTypingSettings::voiceTypingPasteTarget.read(settings))
        .value_or(VoiceTypingPasteTarget::dictationStartApp);
}
