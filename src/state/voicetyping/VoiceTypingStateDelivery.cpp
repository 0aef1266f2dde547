// Delivery of a dictation's final text into the application dictated into,
// and the report of how the insertion ended. GUI thread only.
#include "state/voicetyping/VoiceTypingState.h"

#include "state/VirevidState.h"

#include "core/Log.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "voicetyping/VoiceTypingPasteTarget.h"
#include "voicetyping/VoiceTypingSettings.h"
#include "voicetyping/VoiceTypingTextInserter.h"
#include "state/dispatch/DispatchState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

// Turns a dictation's recognised text into its final form and has the text inserter put it into
// the chosen application. The inserter gets two callbacks: one tells whether the session is still
// the live one, the other records that the paste was issued and switches the panel to done. Once
// the awaited insertion ends, a copy-only outcome is added to the diagnostics and
// reportVoiceTypingInsertionResult turns the result into panel, status bar and log output. The
// returned bool is true only for the status inserted, so a text that was merely copied, or a
// cancelled insertion, counts as not inserted.
QCoro::Task<bool> VoiceTypingState::insertVoiceTypingResult(QString text, std::optional<QUuid> sessionID,
                                                            std::optional<ApplicationTarget> targetProcessID) {
    // The insertion suspends this coroutine, and the application state may be gone when it
    // resumes; members are touched after the wait only if this pointer still holds.
    QPointer<VirevidState> self(&m_state);
    const VoiceTypingPasteTarget pasteTarget = readVoiceTypingPasteTarget(m_services.settings);
    if (pasteTarget == VoiceTypingPasteTarget::frontmostApp) {
        logLine(u"VoiceTyping", u"paste_target=frontmost_app \u2014 pasting into the current frontmost app, "
                                u"dictation-start app is not restored"_s);
    }
    const QString finalText = m_state.languages().applySpokenPunctuationIfEnabled(
        text, VoiceTypingSettings::voiceTypingSpokenPunctuation.read(m_services.settings));

    // A dictation superseded by a newer one is not pasted.
    VoiceTypingTextInserter::SessionQuestion isSessionCurrent = [self, sessionID] {
        // With the state gone there is no session left to paste for, so the answer is no.
        if (!self)
            return false;
        // A call without a session ID has nothing that could be superseded and counts as current.
        return !sessionID || self->dispatch().isLiveVoiceTypingSession(*sessionID);
    };
    VoiceTypingTextInserter::PasteAction pasteIssued = [self, sessionID] {
        if (!self)
            return;
        // Diagnostics are kept per session, so a paste without an ID records no stages but still
        // shows the done panel.
        if (sessionID) {
            self->services().voiceTypingDiagnostics.recordStage(*sessionID, VoiceTypingStage::pasteIssued,
                                                                u"started"_s, std::nullopt, std::nullopt);
            self->services().voiceTypingDiagnostics.recordStage(*sessionID, VoiceTypingStage::inputCompleted,
                                                                u"started"_s, std::nullopt, std::nullopt);
        }
        self->services().floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::done});
    };
    QCoro::Task<VoiceTypingInsertionResult> inserting = m_services.textInserter.insert(
        finalText, targetProcessID, pasteTarget, std::move(isSessionCurrent), std::move(pasteIssued));
    const VoiceTypingInsertionResult result = co_await std::move(inserting);
    // The result is a local value and can still be read here; diagnostics, panel and status bar
    // belong to the vanished state and are skipped.
    if (!self)
        co_return result.status == VoiceTypingInsertionResult::Status::inserted;

    if (sessionID && result.status == VoiceTypingInsertionResult::Status::copiedButCouldNotPaste) {
        m_services.voiceTypingDiagnostics.recordStage(*sessionID, VoiceTypingStage::pasteFallback, u"copy_only"_s,
                                                      result.diagnosticCode, std::nullopt);
    }
    reportVoiceTypingInsertionResult(result);
    co_return result.status == VoiceTypingInsertionResult::Status::inserted;
}

// Status and message are handled separately: the switch picks the panel or log output, and a
// message is passed on whatever the status was.
void VoiceTypingState::reportVoiceTypingInsertionResult(const VoiceTypingInsertionResult& result) {
    switch (result.status) {
    case VoiceTypingInsertionResult::Status::inserted:
        break;
    case VoiceTypingInsertionResult::Status::copiedButCouldNotPaste:
        m_services.floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::pasteFailed});
        break;
    case VoiceTypingInsertionResult::Status::cancelled:
        logLine(u"VoiceTypingTextInserter: cancelled safely (%1)"_s.arg(result.diagnosticCode));
        break;
    }
    if (result.message) {
        // The status bar may be absent; the message then reaches the log alone.
        if (StatusBarControl* controller = m_state.statusBarController())
            controller->updateStatusText(*result.message);
        logLine(u"VoiceTypingTextInserter: "_s + *result.message);
    }
}
