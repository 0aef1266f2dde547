/*
 * Converts between typed settings and their stored text, and derives the model identifier and the
 * vocabulary prompt from stored values. Setters update the published member first and then write
 * the settings store, so listeners and store end up with the same value. Turning shortcuts on or
 * off also reaches the status bar controller, on a later turn of the event loop. The derived
 * values are computed anew on each call and hold no cache to invalidate.
 */
#include "state/VirevidState.h"

#include "state/VirevidStateSettings.h"
#include "core/Log.h"
#include "platform/settings/SettingsStore.h"
#include "text/VocabularySettings.h"
#include "state/statusbar/StatusBarControl.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

struct AutoDeletePeriodRaw {
    VirevidState::AutoDeletePeriod period;
    QStringView raw;
};

// One table serves both directions, so a period reads back as it was written. The texts are stored
// data: after a changed spelling, values saved earlier would no longer be found.
constexpr AutoDeletePeriodRaw kAutoDeletePeriods[] = {
    {VirevidState::AutoDeletePeriod::never, u"Never"},
    {VirevidState::AutoDeletePeriod::oneWeek, u"One Week"},
    {VirevidState::AutoDeletePeriod::oneMonth, u"One Month"},
    {VirevidState::AutoDeletePeriod::threeMonths, u"Three Months"},
    {VirevidState::AutoDeletePeriod::sixMonths, u"Six Months"},
    {VirevidState::AutoDeletePeriod::oneYear, u"One Year"},
};

} // namespace

QString VirevidState::rawValue(AutoDeletePeriod period) {
    for (const AutoDeletePeriodRaw& entry : kAutoDeletePeriods) {
        if (entry.period == period)
            return entry.raw.toString();
    }
    // A period missing from the table gives a null string, so a new enumerator needs its row
    // above.
    return {};
}

// The match is exact and case-sensitive: "One Week" is found, "one week" gives nullopt, and the
// caller chooses the fallback.
std::optional<VirevidState::AutoDeletePeriod> VirevidState::autoDeletePeriodFromRawValue(QStringView raw) {
    for (const AutoDeletePeriodRaw& entry : kAutoDeletePeriods) {
        if (entry.raw == raw)
            return entry.period;
    }
    return std::nullopt;
}

// --- Transcription mode and hot keys -------------------------------------------

TranscriptionMode VirevidState::transcriptionMode() const {
    return transcriptionModeFromStoredValue(m_transcriptionMode);
}

void VirevidState::setTranscriptionMode(TranscriptionMode mode) {
    assignPublished(m_transcriptionMode, transcriptionModeRawText(mode), &VirevidState::transcriptionModeChanged);
    // Writes the member just assigned, so the store holds the same raw text that was published.
    Settings::transcriptionMode.write(m_services.settings, m_transcriptionMode);
    logLine(u"Selected transcription mode: %1 (%2)"_s.arg(transcriptionModeDisplayName(mode), m_transcriptionMode));
}

void VirevidState::setKeyboardShortcutsEnabled(bool enabled) {
    assignPublished(m_keyboardShortcutsEnabled, enabled, &VirevidState::keyboardShortcutsEnabledChanged);
    Settings::keyboardShortcutsEnabled.write(m_services.settings, enabled);
    StatusBarControl* controller = m_statusBarController.get();
    // Without a controller the choice is still published and stored; only the hot key update is
    // skipped.
    if (!controller)
        return;
    // The controller lives as long as the state object, which the posted work
    // cannot outlive.
    postToEventLoop([controller, enabled] { controller->setToggleRecordingHotKeyEnabled(enabled); });
}

// --- Derived values ----------------------------------------------------------------

QString VirevidState::currentModelIdentifier() const {
    // An unknown stored identifier is reported as Parakeet, matching currentBenchmarkModel. Only
    // Virevid needs the model as well, since its backend text does not tell the sizes apart.
    const std::optional<ASRBackend> backend = asrBackendFromRaw(activeBackend());
    if (!backend)
        return asrBackendRawText(ASRBackend::parakeet);
    if (*backend == ASRBackend::virevid)
        return virevidModelFileStem(m_currentModel);
    return asrBackendRawText(*backend);
}

// Turns the stored vocabulary, one term per line, into a comma-separated list. For example, " Qt
// Quick \r\n\r\n\tCMake" becomes "Qt Quick, CMake".
QString VirevidState::customVocabularyPromptText() const {
    const QString vocabulary = VocabularySettings::customVocabulary.read(m_services.settings);
    // CRLF first so that it counts as one break; then every other line break.
    static const QRegularExpression lineBreaks(u"\r\n|[\n\v\f\r\u0085\u2028\u2029]"_s);
    QStringList terms;
    for (const QString& line : vocabulary.split(lineBreaks, Qt::SkipEmptyParts)) {
        qsizetype begin = 0;
        qsizetype end = line.size();
        while (begin < end && (line.at(begin) == u' ' || line.at(begin) == u'\t'))
            ++begin;
        while (end > begin && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
            --end;
        // A line of only spaces or tabs leaves begin equal to end and is dropped, so no empty term
        // gets between the commas. Spaces inside a term stay.
        if (end > begin)
            terms.append(line.sliced(begin, end - begin));
    }
    return terms.join(u", "_s);
}
