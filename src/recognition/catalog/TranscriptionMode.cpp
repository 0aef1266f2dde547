/*
 * Converts a transcription mode to its raw text, back again, and to a localised label. Reading has
 * no table of its own: it works from the list of modes and the function that writes their raw
 * texts, so both directions share one spelling.
 */
#include "recognition/catalog/TranscriptionMode.h"

#include "core/RawText.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

QString transcriptionModeRawText(TranscriptionMode mode) {
    switch (mode) {
    case TranscriptionMode::fast:
        return u"fast"_s;
    case TranscriptionMode::accurate:
        return u"accurate"_s;
    }
    // Reached only by a value outside the enumeration, since both modes return above.
    Q_UNREACHABLE();
    return {};
}

std::optional<TranscriptionMode> transcriptionModeFromRaw(QStringView raw) {
    return valueFromRawText<TranscriptionMode>(allTranscriptionModes(), raw, transcriptionModeRawText);
}

TranscriptionMode transcriptionModeFromStoredValue(QStringView stored) {
    return transcriptionModeFromRaw(stored).value_or(TranscriptionMode::fast);
}

QString transcriptionModeDisplayName(TranscriptionMode mode) {
    switch (mode) {
    case TranscriptionMode::fast:
        return QCoreApplication::translate("TranscriptionMode", "Fast");
    case TranscriptionMode::accurate:
        return QCoreApplication::translate("TranscriptionMode", "Accurate (1.2x slower)");
    }
    Q_UNREACHABLE();
    return {};
}

const std::vector<TranscriptionMode>& allTranscriptionModes() {
    // A mode left out of this list would have a raw text that transcriptionModeFromRaw is never
    // offered as a candidate.
    static const std::vector<TranscriptionMode> all = {TranscriptionMode::fast, TranscriptionMode::accurate};
    return all;
}
