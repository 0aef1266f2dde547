// The page's copies: what each copy puts on the clipboard, and the copied
// toast each one shows.
#include "ui/detail/DetailedTranscriptionViewModel.h"

#include "library/projection/DisplayProjection.h"
#include "library/record/Message.h"
#include "platform/accessibility/Announcer.h"
#include "platform/clipboard/Pasteboard.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/library/LibraryState.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/detail/DetailCopies.h"
#include "ui/detail/DetailPageTexts.h"

using namespace Qt::Literals::StringLiterals;

void DetailedTranscriptionViewModel::putOnPasteboard(const QString& text) {
    if (Pasteboard* pasteboard = m_services.pasteboard) {
        pasteboard->clearContents();
        pasteboard->setString(text);
    }
}

// A pending subtitle edit reaches the note before its text is read, even when
// the copy then finds nothing to copy.
void DetailedTranscriptionViewModel::finishCopy(const std::optional<QString>& text, const QString& actionName) {
    if (!text || text->isEmpty())
        return;
    putOnPasteboard(*text);
    if (actionName != m_copiedActionName) {
        m_copiedActionName = actionName;
        Q_EMIT copiedChanged();
    }
    showCopiedToast();
}

QString DetailedTranscriptionViewModel::copiedToastMessage() const {
    return m_copiedActionName + u' ' + DetailPageTexts::kCopied.text();
}

// On the next turn, once the menu action has returned. Each copy hides the
// toast two seconds after it showed it: a later copy neither cancels nor
// moves an earlier hide, so two copies 1.5 seconds apart show the toast for
// two seconds in all.
void DetailedTranscriptionViewModel::showCopiedToast() {
    m_copiedFeedback.start(m_services.timers, std::chrono::milliseconds(0), this, [this] {
        if (!m_showCopiedNotification) {
            m_showCopiedNotification = true;
            Q_EMIT copiedChanged();
        }
        if (Announcer* announcer = m_services.announcer)
            announceForVoiceOver(*announcer, DetailPageTexts::kCopied.text(), AnnouncementPriority::high);
        m_copiedFeedback.start(m_services.timers, kCopiedNoticeDuration, this, [this] {
            if (!m_showCopiedNotification)
                return;
            m_showCopiedNotification = false;
            Q_EMIT copiedChanged();
        });
    });
}

void DetailedTranscriptionViewModel::copyTranscript() {
    m_videoDraftCommitter.commitPending();
    finishCopy(DetailCopies::transcript(*m_note), DetailCopies::transcriptCopyName());
}

void DetailedTranscriptionViewModel::copyTimestampedTranscript() {
    m_videoDraftCommitter.commitPending();
    finishCopy(DetailCopies::timestampedTranscript(*m_note), DetailCopies::timestampedTranscriptCopyName());
}

void DetailedTranscriptionViewModel::copyTranscriptWithSpeakers() {
    m_videoDraftCommitter.commitPending();
    finishCopy(DetailCopies::transcriptWithSpeakers(*m_note, m_services.state.services().speakerAlignment),
               DetailCopies::transcriptCopyName());
}

void DetailedTranscriptionViewModel::copyAsConversation(bool includeTimes) {
    m_videoDraftCommitter.commitPending();
    const DisplayProjectionReliability reliability =
        m_services.state.library().displayProjection(*m_note).reliability;
    finishCopy(DetailCopies::conversation(*m_note, includeTimes, reliability,
                                          m_services.state.services().speakerAlignment),
               DetailCopies::transcriptCopyName());
}

void DetailedTranscriptionViewModel::copyTranslationText() {
    m_videoDraftCommitter.commitPending();
    finishCopy(DetailCopies::translation(*m_note), DetailCopies::translationCopyName());
}

