/*
 * Renders the program's current state as two texts, the support context block and the head of the
 * diagnostics report. Both are put together afresh on each call from m_sources: the callbacks are
 * run and the referenced objects asked at that moment, while version, system, machine and locale
 * stay as they were handed in. The referenced objects must therefore outlive the builder.
 */
#include "diagnosticsreport/SupportContextBuilder.h"

#include "audio/RecordingSettings.h"
#include "core/Clock.h"
#include "diagnostics/InternetDateTime.h"
#include "diagnostics/StableVoiceTypingErrorCode.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "platform/permissions/AccessibilityTrust.h"
#include "platform/permissions/MicrophoneAuthorization.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingPasteTarget.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Restricted and denied share one word, as the microphone is unavailable in both. The switch has
// no default label, so a compiler can warn when a new status lacks a case; the final return covers
// a value outside the enumeration.
QString microphoneStateText(MicrophoneAuthorizationStatus status) {
    switch (status) {
    case MicrophoneAuthorizationStatus::notDetermined:
        return u"not-determined"_s;
    case MicrophoneAuthorizationStatus::restricted:
    case MicrophoneAuthorizationStatus::denied:
        return u"denied"_s;
    case MicrophoneAuthorizationStatus::authorized:
        return u"granted"_s;
    }
    return u"unknown"_s;
}

QString grantText(bool granted) { return granted ? u"granted"_s : u"denied"_s; }

// Dividing by 1000.0 and not 1000 keeps the milliseconds: 1500 ms becomes 1.5 s, where integer
// division would give 1.
QString dateText(const QDateTime& date) { return formatInternetDateTime(date.toMSecsSinceEpoch() / 1000.0); }

} // namespace

SupportContextBuilder::SupportContextBuilder(Sources sources) : m_sources(std::move(sources)) {}

QString SupportContextBuilder::permissionsLine() const {
    return u"permissions=microphone:"_s + microphoneStateText(m_sources.microphone.status()) + u",accessibility:"_s
        + grantText(m_sources.accessibility.isProcessTrusted(false));
}

// No stored backend gives "model=unknown"; "virevid" without a selected model gives
// "model=virevid-unknown". The selected model is asked for only when the backend is exactly
// "virevid", so a leftover selection never shows beside another backend.
QString SupportContextBuilder::modelLine() const {
    const QString backend = m_sources.activeBackend().value_or(u"unknown"_s);
    if (backend != u"virevid")
        return u"model="_s + backend;
    return u"model=virevid-"_s + m_sources.selectedVirevidModel().value_or(u"unknown"_s);
}

// Although const, this can change the settings, because m_sources holds the store by reference and
// building the import rows may drop a stale failure. The elements of a braced list are evaluated
// in the order written, so the rows are also computed from top to bottom.
QString SupportContextBuilder::buildSupportContext(const QString& entryName) const {
    const bool preferBuiltIn = RecordingSettings::voiceTypingPreferBuiltInMic.read(m_sources.settings);
    const QStringList lines{
        u"[Murmurscribe Support Context]"_s,
        u"platform=linux"_s,
        u"channel=source"_s,
        u"version="_s + m_sources.version.versionOr(u"unknown"),
        u"build="_s + m_sources.version.buildOr(u"unknown"),
        u"os="_s + m_sources.operatingSystem,
        u"hardware="_s + m_sources.machine,
        u"locale="_s + m_sources.locale,
        modelLine(),
        m_sources.virevidEncoderLine(),
        u"feature=support"_s,
        permissionsLine(),
        m_sources.screenRecordingLine(),
        m_sources.inputDeviceLine(preferBuiltIn),
        u"last_error="_s + stableVoiceTypingErrorCode(m_sources.voiceTyping.lastErrorCode()),
        // Each of the two breadcrumb rows reads the clock itself.
        u"trigger="_s + SupportBreadcrumbs::recentRecordingTrigger(m_sources.settings, m_sources.clock.nowSeconds()),
        SupportBreadcrumbs::importSupportLines(m_sources.settings, m_sources.clock.nowSeconds()),
        u"support_entry="_s + entryName,
    };
    // The import element may itself hold a line feed, so the text can have one row more than the
    // list has elements.
    return lines.join(u'\n');
}

QString SupportContextBuilder::privacySafeReportBody() const {
    // Any target other than frontmostApp is reported as "dictation_start_app".
    const bool frontmost = readVoiceTypingPasteTarget(m_sources.settings) == VoiceTypingPasteTarget::frontmostApp;
    QStringList lines{
        u"Murmurscribe Privacy-Safe Diagnostics"_s,
        u"Generated: "_s + formatInternetDateTime(m_sources.clock.nowSeconds()),
        u"App: "_s + m_sources.version.versionOr(u"unknown") + u" ("_s + m_sources.version.buildOr(u"unknown") + u')',
        u"OS: "_s + m_sources.operatingSystem,
        u"Architecture: "_s + m_sources.machine,
        u"Accessibility: "_s + grantText(m_sources.accessibility.isProcessTrusted(false)),
        u"Voice Typing paste target: "_s + (frontmost ? u"frontmost_app"_s : u"dictation_start_app"_s),
        u"History index writes (this launch): "_s + m_sources.historyIndexWriteSummary() + u' '
            + m_sources.historyIndexSnapshotCacheSummary(),
        u"Model storage free space (important usage): "_s + m_sources.modelStorageFreeSpace(),
        u"Library storage free space (available now): "_s + m_sources.libraryFreeSpace(),
        u"Virevid model files: "_s + m_sources.virevidModelFiles(),
        u"Virevid model load: "_s + m_sources.virevidModelLoad(),
        u"Speaker model ("_s + m_sources.speakerModelName + u"): "_s + m_sources.speakerModel(),
    };
    // Each compute line becomes a row of its own, and an empty list adds nothing.
    lines << m_sources.computeLines();
    // The empty string becomes a blank row that sets the events apart from the lines above.
    lines << QString()
          << u"Voice Typing events (newest last; no audio, transcript text, clipboard content, filenames, or window "
             "titles):"_s;
    const QList<VoiceTypingDiagnostics::Event>& events = m_sources.voiceTyping.storedEvents();
    // Events keep their stored order, which the heading's "newest last" relies on. dateText is
    // passed along so that event times get the same format as the "Generated" row.
    for (const VoiceTypingDiagnostics::Event& event : events)
        lines << VoiceTypingDiagnostics::summaryLine(event, dateText);
    // Says outright that there were no events, so the heading is not left with nothing below it.
    if (events.isEmpty())
        lines << u"(none)"_s;
    return lines.join(u'\n') + u'\n';
}
