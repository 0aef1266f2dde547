// The page's commands: its menu, title, edit mode, search, translation and
// delete, and the keys that reach its player.
#include "ui/detail/DetailedTranscriptionViewModel.h"

#include "core/Log.h"
#include "library/record/Message.h"
#include "platform/dialogs/DialogService.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "state/textservices/TextServicesState.h"
#include "ui/detail/DetailMenuTexts.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/detail/DetailParagraphs.h"
#include "ui/detail/DetailPlayback.h"
#include "ui/detail/ReplacedTextDraft.h"
#include "ui/notecard/NoteCardMenus.h"
#include "ui/notecard/NoteCardTranslationTargets.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"
#include "ui/video/VideoTranscriptSearch.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace DetailMenuTexts;

// --- Commands ------------------------------------------------------------------------------

QVariantList DetailedTranscriptionViewModel::moreActionsMenu() {
    // The same entries serve showing and running: triggerMenuEntry builds them anew, so an id is
    // looked up in the menu as the page stands at the click, not as it stood when the menu opened.
    return menuEntriesToVariantList(moreActionsEntries());
}

bool DetailedTranscriptionViewModel::triggerMenuEntry(const QString& id) {
    return runMenuEntry(moreActionsEntries(), id);
}

QVariantList DetailedTranscriptionViewModel::translationTargets() {
    return translationTargetsForView(m_services.state, *m_note);
}

void DetailedTranscriptionViewModel::saveTitle(const QString& typed) {
    // A save is scheduled just when the helper reports true; otherwise the library is left alone.
    if (saveDetailPageTitle(*m_note, typed))
        m_services.state.library().scheduleCoalescedSave(kTitleSaveDelaySeconds);
}

void DetailedTranscriptionViewModel::toggleBulkEditMode() {
    if (m_isBulkEditMode) {
        // Leaving the mode first commits the paragraph still open, while the flag is set; dropping
        // this step would leave an edit open in a page that no longer counts as being edited.
        // Entering has nothing to commit.
        if (m_paragraphs->isEditingParagraph())
            m_paragraphs->commitParagraphEdit(EditCommitOccasion::save);
        m_isBulkEditMode = false;
    } else {
        m_isBulkEditMode = true;
    }
    Q_EMIT pageChanged();
}

void DetailedTranscriptionViewModel::openSearch() {
    setSearching(true);
}

void DetailedTranscriptionViewModel::closeSearch() {
    // The search ends before its text is cleared, and focus goes back to the page last, since
    // handleKey gives keys to the player only while no search is on.
    setSearching(false);
    setSearchText(QString());
    setViewFocused(true);
}

void DetailedTranscriptionViewModel::findInTranscript() {
    // A video page has its own transcript search, so the page's own search state stays untouched
    // here.
    if (m_videoPage) {
        m_videoPage->search()->openTranscriptSearch();
        return;
    }
    if (!showsSearchItem())
        return;
    // With the search already open the field is just asked to take focus, and the text typed so
    // far stays.
    if (m_isSearching)
        Q_EMIT searchFieldFocusRequested();
    else
        openSearch();
}

void DetailedTranscriptionViewModel::back() {
    if (m_services.dismiss)
        m_services.dismiss();
}

void DetailedTranscriptionViewModel::requestTranslation() {
    const auto& translate = m_services.state.textServices().translateWithSavedTarget;
    if (!translate)
        return;
    // Of all outcomes just 1 is acted on, by opening the target picker. The starting value 2
    // therefore makes a call that throws end with a log line and no picker.
    int outcome = 2;
    try {
        outcome = translate(m_note);
    } catch (const std::exception& error) {
        logLine(u"DetailedTranscriptionView: translation did not start: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"DetailedTranscriptionView: translation did not start"_s);
    }
    // The flag is tested too, so a second request while the picker is up does not signal the page
    // again.
    if (outcome == 1 && !m_asksTranslationTarget) {
        m_asksTranslationTarget = true;
        Q_EMIT pageChanged();
    }
}

void DetailedTranscriptionViewModel::translateTo(const QString& languageCode) {
    const auto& translate = m_services.state.textServices().translateToLanguage;
    if (!translate)
        return;
    // Exceptions end here, as in requestTranslation, so the caller is not told whether the
    // translation started.
    try {
        translate(m_note, languageCode);
    } catch (const std::exception& error) {
        logLine(u"DetailedTranscriptionView: translation did not start: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"DetailedTranscriptionView: translation did not start"_s);
    }
}

void DetailedTranscriptionViewModel::pickTranslationTarget(const QString& languageCode) {
    // The picker closes before the translation is asked for, so a start that fails does not leave
    // it open.
    dismissTranslationTargetPicker();
    translateTo(languageCode);
}

void DetailedTranscriptionViewModel::dismissTranslationTargetPicker() {
    if (!m_asksTranslationTarget)
        return;
    m_asksTranslationTarget = false;
    Q_EMIT pageChanged();
}

void DetailedTranscriptionViewModel::confirmDelete() {
    AlertSpec alert;
    alert.title = kDeleteTitle.text();
    alert.message = kDeleteRetention.text();
    // Escape and Return press Cancel: the note is never deleted unasked.
    alert.buttons = {kDelete.text(), kCancel.text()};
    // Both indices below count into alert.buttons: 0 is Delete and 1 is Cancel. The callback tests
    // for 0 as well, so reordering the buttons means changing all three places.
    alert.style = AlertSpec::Style::warning;
    alert.destructiveButtonIndex = 0;
    alert.escapeButtonIndex = 1;
    // The page may be gone by the time the alert is answered. The QPointer is then null and
    // nothing is deleted, even for button 0.
    m_services.dialogs.showAlert(alert, [self = QPointer<DetailedTranscriptionViewModel>(this)](int button) {
        if (button == 0 && self)
            self->deleteCurrentMessage();
    });
}

void DetailedTranscriptionViewModel::deleteCurrentMessage() {
    // The coroutine gets a QPointer and the task as parameters, which live in its own frame, so it
    // does not need the page to survive the wait.
    goBackOnceDeleted(QPointer<DetailedTranscriptionViewModel>(this), m_services.state.library().deleteMessage(m_note));
}

// Nobody awaits this task; the deletion's own save never throws.
QCoro::Task<> DetailedTranscriptionViewModel::goBackOnceDeleted(QPointer<DetailedTranscriptionViewModel> self,
                                                                 QCoro::Task<bool> deleting) {
    const bool deleted = co_await std::move(deleting);
    // The page is left only after a deletion that reported success; on false it stays open with
    // its note.
    if (deleted && self)
        self->back();
}

// --- Keys ----------------------------------------------------------------------------------

bool DetailedTranscriptionViewModel::keysReachThePlayer() const {
    // While text is searched, edited or a speaker renamed, Space and the arrows belong to the text
    // field. A video source keeps them from this player altogether.
    return !isVideoSource() && !m_isSearching && !m_paragraphs->isEditingParagraph() && !m_isRenamingSpeaker &&
           !m_isBulkEditMode;
}

// Returns true only for a key that was used; false leaves the key to whoever else handles it.
bool DetailedTranscriptionViewModel::handleKey(int key, int modifiers) {
    if (!keysReachThePlayer())
        return false;
    const Qt::KeyboardModifiers held(modifiers);
    // Space is taken whatever modifiers are held; the modifier test further down concerns the
    // arrows alone.
    if (key == Qt::Key_Space) {
        togglePlayback();
        return true;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    // Ctrl, Alt and Meta stand for the shortcuts' modifiers: those keys are
    // the window's.
    if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Shift chooses the other step size, and the left arrow negates its step because seek takes a
    // signed offset.
    const bool shifted = held.testFlag(Qt::ShiftModifier);
    if (key == Qt::Key_Left)
        seek(-(shifted ? kSeekBackShifted : kSeekBack));
    else
        seek(shifted ? kSeekForwardShifted : kSeekForward);
    return true;
}

// A paused run still counts as playing, so m_isPlaying alone cannot tell the cases apart: not
// playing starts at the page's position, playing and paused resumes, and playing unpaused pauses.
void DetailedTranscriptionViewModel::togglePlayback() {
    if (!m_isPlaying) {
        m_playback->playFromTime(m_currentPlaybackTime);
    } else if (m_isAudioPaused) {
        m_playback->resumePlayback();
    } else {
        pausePlaying();
    }
}

void DetailedTranscriptionViewModel::pausePlaying() {
    if (!m_isPlaying || m_isAudioPaused)
        return;
    m_playback->pausePlayback();
    // The flags mean playing and paused: the run stays open, so the next toggle resumes it instead
    // of starting anew.
    setPlaybackFlags(true, true);
    m_playback->stopPlaybackTimer();
}

void DetailedTranscriptionViewModel::seek(double offset) {
    // The target is held between 0 and the duration. In a 60 second note, -5 from 3 gives -2 and
    // so 0, and +15 from 58 gives 73 and so 60.
    const double position = std::min(std::max(m_currentPlaybackTime + offset, 0.0), m_audioDuration);
    // A paused run moves its player and stays paused. With nothing playing just the page's
    // position moves, and togglePlayback later starts from there.
    if (m_isPlaying)
        m_playback->seekPlayer(position);
    else
        setCurrentPlaybackTime(position);
}
