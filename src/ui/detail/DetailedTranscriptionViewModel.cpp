/*
 * Runs the detail page of one note: it builds the page's parts, forwards the view's calls to them
 * and holds the state they share, such as the playback position, the follow flags and the edit
 * mode. Most setters signal only on a real change, and those signals feed the speaker transcript
 * and the video pane. Paragraphs travel from the paragraph part through
 * transcriptParagraphsChanged into the list model, and the translation is then laid under them.
 * appeared() loads the page one event loop turn later; disappeared() commits open edits, saves the
 * playback state and leaves the player's stop to a timer, which the destructor completes if it is
 * still pending.
 */
#include "ui/detail/DetailedTranscriptionViewModel.h"

#include "core/Log.h"
#include "library/projection/DisplayProjection.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "library/record/NoteMediaReferences.h"
#include "library/status/FileExistenceCache.h"
#include "platform/accessibility/Announcer.h"
#include "platform/clipboard/Pasteboard.h"
#include "platform/dialogs/DialogService.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/library/LibraryState.h"
#include "state/textservices/TextServicesState.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/detail/DetailCopies.h"
#include "ui/detail/DetailExportActions.h"
#include "ui/detail/DetailMeetingMarkers.h"
#include "ui/detail/DetailMissingOtherSideAudio.h"
#include "ui/detail/DetailMenuTexts.h"
#include "ui/detail/DetailPageHeaderViewModel.h"
#include "ui/detail/DetailPagePlayback.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/detail/DetailPageSpeakers.h"
#include "ui/detail/DetailPageTexts.h"
#include "ui/detail/DetailParagraphEditor.h"
#include "ui/detail/DetailParagraphList.h"
#include "ui/detail/DetailParagraphListModel.h"
#include "ui/detail/paragraphs/ParagraphTranslationMap.h"
#include "ui/detail/DetailParagraphs.h"
#include "ui/detail/DetailPlaybackFollow.h"
#include "ui/detail/DetailPlayback.h"
#include "ui/detail/DetailSpeakers.h"
#include "ui/detail/DetailTextHelpers.h"
#include "ui/detail/ReplacedTextDraft.h"
#include "ui/notecard/NoteCardMenus.h"
#include "ui/notecard/NoteCardTranslationTargets.h"
#include "ui/players/WaveformPlayerViewModel.h"
#include "ui/speakerview/SpeakerMoves.h"
#include "ui/speakerview/SpeakerSentenceEditor.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"
#include "ui/video/VideoSpeakerTranscriptPane.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"
#include "ui/video/VideoTranscriptSearch.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace DetailMenuTexts;

namespace {

// The same paragraphs in the same order, whatever their texts and times.
bool haveSameIds(const QList<TranscriptParagraph>& a, const QList<TranscriptParagraph>& b) {
    // The sizes are compared first because this form of std::equal reads as many elements from b
    // as a has, and would run past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(),
                                              [](const TranscriptParagraph& x, const TranscriptParagraph& y) {
                                                  return x.id == y.id;
                                              });
}

// A rebuild after an edit mostly keeps the paragraphs: their rows change in
// place, so the list keeps its place and its other rows.
void replaceChangedParagraphs(DetailParagraphListModel& model, const QList<TranscriptParagraph>& loaded) {
    // Taken by value, so the comparison keeps its own list while replaceParagraph changes the
    // model. Rows are paired by index, so the caller must have checked with haveSameIds that both
    // lists hold the same ids in the same order.
    const QList<TranscriptParagraph> shown = model.paragraphs();
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        if (!(loaded.at(i) == shown.at(i)))
            model.replaceParagraph(loaded.at(i));
    }
}

// What the alert of a save refused after a re-transcription uses, for each
// of the page's edits.
ReplacedTextDraft::RefusedSaveServices refusedSaveServices(const DetailedTranscriptionViewModel::Services& services) {
    return {services.dialogs, services.pasteboard, services.announcer, services.showToast};
}

} // namespace

// Parts is constructed, moved and destroyed in this file, where the three part types are complete:
// a unique_ptr needs the full type to delete what it owns.
DetailedTranscriptionViewModel::Parts::Parts() = default;
DetailedTranscriptionViewModel::Parts::Parts(std::unique_ptr<DetailPlayback> playback,
                                             std::unique_ptr<DetailSpeakers> speakers,
                                             std::unique_ptr<DetailParagraphs> paragraphs)
    : playback(std::move(playback)), speakers(std::move(speakers)), paragraphs(std::move(paragraphs)) {}
DetailedTranscriptionViewModel::Parts::Parts(Parts&&) noexcept = default;
DetailedTranscriptionViewModel::Parts::~Parts() = default;

// A part passed in is used as it is; a missing one is replaced by the page's own player or
// paragraph list, or by the null speaker part, so the three pointers are set from here on and are
// used without a null test. makePagePlayback and makeParagraphList run before the constructor body
// and read m_services and m_note, so those two members must be initialised ahead of the parts. The
// body then builds the remaining objects in the order in which they need each other.
DetailedTranscriptionViewModel::DetailedTranscriptionViewModel(Services services, std::shared_ptr<Message> note,
                                                               bool startsSpeakerIdentification, Parts parts,
                                                               QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_note(std::move(note)),
      m_startsSpeakerIdentification(startsSpeakerIdentification),
      m_playback(parts.playback ? std::move(parts.playback) : makePagePlayback()),
      m_speakers(parts.speakers ? std::move(parts.speakers) : std::make_unique<NullDetailSpeakers>()),
      m_paragraphs(parts.paragraphs ? std::move(parts.paragraphs) : makeParagraphList()),
      m_fontSizeOption(storedFontSizeOption(m_services.settings)) {
    // entryEnabled is only the value at this moment, which is why the connection below passes on
    // later changes of the switch.
    m_aiChat = std::make_unique<AIChatPanelHost>(
        AIChatPanelHost::Services{
            .settings = m_services.settings,
            .chats = m_services.aiChat,
            .entryEnabled = m_services.state.aiChatEnabled(),
            .openLanguageModels = [this] { m_services.state.setPendingNavigation(NavigationItem::ai); },
        },
        m_note->id());
    // The switch can change in the settings while this page stays open.
    connect(&m_services.state, &VirevidState::aiChatEnabledChanged, m_aiChat.get(),
            [this] { m_aiChat->setEntryEnabled(m_services.state.aiChatEnabled()); });
    m_exports = std::make_unique<DetailExportActions>(
        DetailExportActions::Services{m_services.state, m_services.dialogs, m_services.exports}, m_note,
        m_videoDraftCommitter);
    m_header = std::make_unique<DetailPageHeaderViewModel>(
        m_services.state, m_note,
        DetailPageHeaderViewModel::Page{[this] { return m_showSpeakerView; }, [this] { requestTranslation(); }});
    connect(this, &DetailedTranscriptionViewModel::pageChanged, m_header.get(),
            &DetailPageHeaderViewModel::pageChanged);
    m_meetingMarkers = std::make_unique<DetailMeetingMarkers>(m_services.meeting.store, m_note,
                                                              [this](double seconds) { playFromTimestamp(seconds); });
    m_missingOtherSideAudio =
        std::make_unique<DetailMissingOtherSideAudio>(m_services.state, m_services.meeting, m_note);
    // The order matters: the search model is built on the paragraph model, and the follow part
    // takes references to both.
    m_paragraphModel = std::make_unique<DetailParagraphListModel>();
    m_paragraphSearch = std::make_unique<DetailParagraphSearchModel>(*m_paragraphModel);
    m_follow = std::make_unique<DetailPlaybackFollow>(*this, m_services.timers, *m_paragraphModel, *m_paragraphSearch);
    makeSpeakerTranscript();
    m_waveformPlayer = std::make_unique<WaveformPlayerViewModel>(m_services.waveformLoader);
    // The paragraph list already forwards its signals to transcriptParagraphsChanged (see
    // makeParagraphList). The connection is made only now, when the model that
    // showLoadedParagraphs fills exists.
    connect(this, &DetailedTranscriptionViewModel::transcriptParagraphsChanged, this,
            &DetailedTranscriptionViewModel::showLoadedParagraphs);
    // A paragraph part may have no editor, and each use of the editor in this class allows for
    // that. A change of the editor also announces the buffer, because editBuffer() reads its text
    // from the editor.
    if (DetailParagraphEditor* editor = m_paragraphs->paragraphEditor()) {
        connect(editor, &DetailParagraphEditor::editorChanged, this, [this] {
            Q_EMIT editorChanged();
            Q_EMIT editBufferChanged();
        });
        connect(editor, &DetailParagraphEditor::editBufferChanged, this,
                &DetailedTranscriptionViewModel::editBufferChanged);
        // Editing stops being offered while the note is recorded or
        // streamed into.
        connect(&m_services.state, &VirevidState::isRecordingChanged, this,
                &DetailedTranscriptionViewModel::editorChanged);
        connect(&m_services.state, &VirevidState::streamingMessageIdChanged, this,
                &DetailedTranscriptionViewModel::editorChanged);
    }
    // The page's title, text, edit and speaker answers are worked out from the note when asked
    // for, so a change of any field announces all three groups. Using the page as context ends the
    // connection with the page, even if another owner keeps the shared note alive.
    connect(m_note.get(), &Message::fieldChanged, this, [this](Message::Field field) {
        Q_EMIT noteChanged();
        Q_EMIT editorChanged();
        Q_EMIT speakerChanged();
        // A new translation is placed on the next turn, when the note's
        // other fields of the same change have arrived too.
        if (field == Message::Field::translatedText) {
            m_translationRefresh = m_services.timers.singleShot(std::chrono::milliseconds(0), this,
                                                                [this] { refreshTranslationMap(); });
        }
    });
    // Attached late, because the speaker part existed before the page's other members did. The
    // video page comes after it, since its factory hands this same speaker part to the video pane.
    m_speakers->attachPage(*this);
    makeVideoPage();
}

// A video note plays beside its cues; the page commits an open cue edit
// through the committer before copies and exports, and leaves the playback
// keys alone in edit mode and while a speaker is renamed.
void DetailedTranscriptionViewModel::makeVideoPage() {
    // The leading :: picks the free function that takes a note; the plain name would find the
    // member of this class, which takes no argument. Without the video service even a video note
    // gets no video page, so m_videoPage stays null and its users must test it.
    if (!m_services.video || !::isVideoSource(*m_note))
        return;
    m_videoPage = std::make_unique<VideoSubtitleEditorViewModel>(
        VideoSubtitleEditorViewModel::Services{m_services.state, m_services.settings, m_services.timers,
                                               m_services.dialogs, refusedSaveServices(m_services), *m_services.video,
                                               m_services.announcer},
        m_note,
        VideoSubtitleEditorViewModel::Host{
            &m_videoDraftCommitter, [this] { return m_isBulkEditMode; }, [this] { return m_isRenamingSpeaker; },
            [this](VideoPlayerController& player) -> std::unique_ptr<VideoSpeakerTranscriptPane> {
                // A speaker part of another type, such as the null one, gives no pane, and the
                // block after the construction then has nothing to feed.
                DetailPageSpeakers* speakers = speakerTools();
                if (!speakers)
                    return nullptr;
                return std::make_unique<VideoSpeakerTranscriptPane>(*speakers, player);
            }});
    // The pane offers speaker edits in the page's edit mode.
    if (VideoSpeakerTranscriptPane* pane = m_videoPage->speakerPane()) {
        // pageChanged reports later changes only, so the feed also runs once by hand to give the
        // pane its starting value. The pane is the context object, so the connection goes when the
        // pane does.
        const auto feedEditing = [this, pane] { pane->setEditingEnabled(m_isBulkEditMode); };
        connect(this, &DetailedTranscriptionViewModel::pageChanged, pane, feedEditing);
        feedEditing();
    }
}

// The note read by speaker plays through the page's player, follows through
// the page's follow and is fed the page's playback, font and edit mode.
void DetailedTranscriptionViewModel::makeSpeakerTranscript() {
    m_speakerTranscript = std::make_unique<SpeakerTranscriptViewModel>(
        SpeakerTranscriptViewModel::Services{m_services.state.services().speakerAlignment, &m_services.timers}, m_note);
    // Both callbacks look up their part through the page at the time of the call. A tapped time
    // and a followed chunk therefore use the same player and the same follow state as the plain
    // transcript.
    m_speakerTranscript->setHost({[this](double seconds) { playFromTimestamp(seconds); },
                                  [this](const QString& chunkId) { m_follow->followSpeakerChunk(chunkId); }});
    m_speakerTranscript->setShowsTranslation(true);
    hostSpeakerEdits();
    // Each of the page's changes feeds only what it changes: the position
    // moves four times a second.
    SpeakerTranscriptViewModel* rows = m_speakerTranscript.get();
    const auto feedTime = [this, rows] { rows->setCurrentTime(m_currentPlaybackTime); };
    // Paused audio keeps m_isPlaying true and sets m_isAudioPaused as well, so both are needed:
    // playing true with paused true feeds false to the rows.
    const auto feedPlaying = [this, rows] { rows->setPlaying(m_isPlaying && !m_isAudioPaused); };
    const auto feedFont = [this, rows] {
        rows->setFontSize(textSize());
        rows->setLineSpacing(lineSpacing());
    };
    const auto feedEditing = [this, rows] { rows->setEditingEnabled(m_isBulkEditMode); };
    connect(this, &DetailedTranscriptionViewModel::currentPlaybackTimeChanged, rows, feedTime);
    connect(this, &DetailedTranscriptionViewModel::playbackFlagsChanged, rows, feedPlaying);
    connect(this, &DetailedTranscriptionViewModel::fontSizeChanged, rows, feedFont);
    connect(this, &DetailedTranscriptionViewModel::pageChanged, rows, feedEditing);
    // The signals cover later changes only; these calls hand over the current time, playing state,
    // font and edit mode, so the rows do not start from their own defaults.
    feedTime();
    feedPlaying();
    feedFont();
    feedEditing();
}

// A sentence edit of the speaker view goes through the page's paragraph
// editor (which saves an open paragraph first and pauses playback); the
// speaker edits are the page's speaker part's (`wireSpeakerEdits`).
void DetailedTranscriptionViewModel::hostSpeakerEdits() {
    // The first callback decides whether a sentence edit may begin: with no paragraph editor there
    // is no open paragraph to settle, so it agrees; otherwise the editor's answer counts. The
    // second one writes the edit and answers false when there is no editor to write it. Both ask
    // for the editor on each call and keep no pointer to it.
    m_speakerTranscript->sentenceEditor()->setHost(
        {[this] {
             DetailParagraphEditor* editor = m_paragraphs->paragraphEditor();
             return !editor || editor->prepareSpeakerSentenceEdit();
         },
         [this](CharacterRange textRange, CharacterRange timedRange, const QString& text) {
             DetailParagraphEditor* editor = m_paragraphs->paragraphEditor();
             return editor && editor->saveSpeakerSentenceEdit(textRange, timedRange, text);
         },
         refusedSaveServices(m_services)});
}

// Null when the speaker part is not the page's full one, for instance NullDetailSpeakers or
// another part passed to the constructor. Callers must test the result. The page keeps ownership.
DetailPageSpeakers* DetailedTranscriptionViewModel::speakerTools() const {
    return dynamic_cast<DetailPageSpeakers*>(m_speakers.get());
}

// The page's own paragraphs, loaded from the note's timed lines; the whole
// text ends where the page's player says the audio ends.
std::unique_ptr<DetailParagraphs> DetailedTranscriptionViewModel::makeParagraphList() {
    // These callbacks run after construction and read the page at that time. The same holds for
    // the duration below: m_audioDuration can still change after the list is made, and a value
    // copied here would go stale.
    DetailParagraphEditor::Page editing{
        [this] { return m_isBulkEditMode; }, [this] { pausePlaying(); },
        refusedSaveServices(m_services)};
    auto list = std::make_unique<DetailParagraphList>(
        DetailParagraphList::Services{m_services.state, {}, [this] { return m_audioDuration; }, std::move(editing)},
        m_note);
    // Replaced, appended and edited paragraphs all end in the one signal. showLoadedParagraphs
    // finds out for itself what changed by comparing the lists, so it does not need to know which
    // of the three was sent.
    connect(list.get(), &DetailParagraphList::paragraphsReplaced, this,
            &DetailedTranscriptionViewModel::transcriptParagraphsChanged);
    connect(list.get(), &DetailParagraphList::paragraphsAppended, this,
            &DetailedTranscriptionViewModel::transcriptParagraphsChanged);
    connect(list.get(), &DetailParagraphList::paragraphEdited, this,
            &DetailedTranscriptionViewModel::transcriptParagraphsChanged);
    return list;
}

// The page's own player, over the note player's preflight and the app's
// playback record.
std::unique_ptr<DetailPlayback> DetailedTranscriptionViewModel::makePagePlayback() {
    auto player = std::make_unique<DetailPagePlayback>(
        DetailPagePlayback::Services{m_services.state, m_services.timers, m_services.state.services().clock,
                                     m_services.dialogs, m_services.announcer, m_services.audioMetadata},
        *this);
    // A second, non-owning pointer to the page's own player under its concrete type; m_playback
    // owns the object. This function is skipped when a playback part was passed in, so
    // m_pagePlayer must not be taken for granted.
    m_pagePlayer = player.get();
    return player;
}

QList<TranscriptParagraph> DetailedTranscriptionViewModel::transcriptParagraphs() const {
    return m_paragraphs->transcriptParagraphs();
}

// A second loading stage adds rows; anything else lists the paragraphs
// afresh.
void DetailedTranscriptionViewModel::showLoadedParagraphs() {
    // Chooses the smallest change to the model. With three rows shown and five loaded, the first
    // three being equal, two rows are appended. With the same ids and one changed text, one row is
    // replaced. When the list has grown and an earlier paragraph differs as well, neither case
    // fits and the whole list is set again. Two empty lists count as having the same ids and
    // change nothing.
    const QList<TranscriptParagraph> loaded = m_paragraphs->transcriptParagraphs();
    const QList<TranscriptParagraph>& shown = m_paragraphModel->paragraphs();
    if (loaded.size() > shown.size() && !shown.isEmpty() &&
        std::equal(shown.cbegin(), shown.cend(), loaded.cbegin()))
        m_paragraphModel->appendParagraphs(loaded.mid(shown.size()));
    else if (haveSameIds(loaded, shown))
        replaceChangedParagraphs(*m_paragraphModel, loaded);
    else
        m_paragraphModel->setParagraphs(loaded);
    // Runs last in each case, because the map is built from the model's paragraphs and has to
    // match the rows now shown.
    refreshTranslationMap();
}

bool DetailedTranscriptionViewModel::canEditTranscript() const {
    const DetailParagraphEditor* editor = m_paragraphs->paragraphEditor();
    return editor && editor->canEditTranscript();
}

int DetailedTranscriptionViewModel::editingParagraphId() const {
    const DetailParagraphEditor* editor = m_paragraphs->paragraphEditor();
    // -1 tells the view that no paragraph is open, whether the editor is idle or there is none.
    return editor ? editor->editingParagraphId().value_or(-1) : -1;
}

QString DetailedTranscriptionViewModel::editBuffer() const {
    const DetailParagraphEditor* editor = m_paragraphs->paragraphEditor();
    return editor ? editor->editBuffer() : QString();
}

void DetailedTranscriptionViewModel::setEditBuffer(const QString& text) {
    if (DetailParagraphEditor* editor = m_paragraphs->paragraphEditor())
        editor->setEditBuffer(text);
}

void DetailedTranscriptionViewModel::requestParagraphEdit(int paragraphId) {
    DetailParagraphEditor* editor = m_paragraphs->paragraphEditor();
    if (!editor)
        return;
    // The view knows only the id, while the editor wants the whole paragraph, so it is looked up
    // in the current list. An id that a rebuild has removed is not found, and the request does
    // nothing.
    const QList<TranscriptParagraph> paragraphs = m_paragraphs->transcriptParagraphs();
    const auto found = std::find_if(paragraphs.cbegin(), paragraphs.cend(),
                                    [paragraphId](const TranscriptParagraph& p) { return p.id == paragraphId; });
    if (found != paragraphs.cend())
        editor->requestParagraphEdit(*found);
}

void DetailedTranscriptionViewModel::saveParagraphEdit() {
    // The occasion tells the paragraph part why the edit ends: an explicit save here, leaving the
    // page in disappeared().
    m_paragraphs->commitParagraphEdit(EditCommitOccasion::save);
}

void DetailedTranscriptionViewModel::cancelParagraphEdit() {
    if (DetailParagraphEditor* editor = m_paragraphs->paragraphEditor())
        editor->closeParagraphEditor();
}

// The translation under each shown paragraph; none without a translation or
// without paragraphs.
void DetailedTranscriptionViewModel::refreshTranslationMap() {
    // Reads the model's paragraphs, not the paragraph part's, so the translations belong to the
    // rows on screen. It runs after each reload of the rows and, one turn later, after a change of
    // the note's translated text.
    const std::optional<QString>& translation = m_note->translatedText();
    const QList<TranscriptParagraph>& paragraphs = m_paragraphModel->paragraphs();
    if (!translation || paragraphs.isEmpty()) {
        // Set to empty and not just skipped, so that a translation removed from the note also
        // disappears from the rows.
        m_paragraphModel->setTranslations({});
        return;
    }
    // Each unit carries the paragraph's id, its current text and the texts of its original
    // segments, which the alignment receives together with the note's full text and translation.
    QList<ParagraphTranslationUnit> units;
    units.reserve(paragraphs.size());
    for (const TranscriptParagraph& paragraph : paragraphs) {
        QStringList segmentTexts;
        for (const TranscriptParagraph::Segment& segment : paragraph.originalSegments)
            segmentTexts.append(segment.text);
        units.append({paragraph.id, paragraph.text, segmentTexts});
    }
    m_paragraphModel->setTranslations(alignTranslationToParagraphs(translation, m_note->text(), units));
}

void DetailedTranscriptionViewModel::playFromTimestamp(double seconds) {
    m_playback->playFromTime(seconds);
}

bool DetailedTranscriptionViewModel::audioFileExists() const {
    const std::optional<QUrl> audio = audioFileURL(*m_note);
    return audio && cachedFileExists(mediaPathOf(*audio));
}

int DetailedTranscriptionViewModel::translationTextSize() const {
    return fontSizeMetrics(m_fontSizeOption).translationTextSize;
}

// The page goes right after its view: a player stop still waiting for its
// turn happens now.
DetailedTranscriptionViewModel::~DetailedTranscriptionViewModel() {
    // m_playerStop is set only between disappeared() and the delayed stop. Clearing it and
    // finishing here means the player is stopped even when the page goes before the delay is over.
    // This must stay in the destructor body, where m_playback still exists.
    if (m_playerStop) {
        m_playerStop.reset();
        m_playback->finishPlaybackStop();
    }
}

// --- The note ------------------------------------------------------------------------------

QString DetailedTranscriptionViewModel::noteId() const {
    return m_note->id().toString(QUuid::WithoutBraces);
}

QString DetailedTranscriptionViewModel::title() const {
    return detailPageTitle(*m_note);
}

QString DetailedTranscriptionViewModel::timestamp() const {
    return m_note->timestamp();
}

QString DetailedTranscriptionViewModel::text() const {
    return m_note->text();
}

bool DetailedTranscriptionViewModel::isVideoSource() const {
    return ::isVideoSource(*m_note);
}

bool DetailedTranscriptionViewModel::hasSpeakerTranscript() const {
    return ::hasSpeakerTranscript(*m_note);
}

// --- Page state ----------------------------------------------------------------------------

void DetailedTranscriptionViewModel::setViewFocused(bool focused) {
    // A video note's page never takes the keyboard: its player has it.
    focused = focused && !isVideoSource();
    // Compared after the video rule above, so asking for focus on a video note counts as asking
    // for none and sends no signal if the page had none.
    if (focused == m_isViewFocused)
        return;
    m_isViewFocused = focused;
    Q_EMIT pageChanged();
}

void DetailedTranscriptionViewModel::setSearching(bool searching) {
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    Q_EMIT pageChanged();
}

void DetailedTranscriptionViewModel::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    // The search model is updated before the signal, so whoever reacts to pageChanged finds the
    // results of the new text.
    m_paragraphSearch->setSearchText(text);
    Q_EMIT pageChanged();
}

bool DetailedTranscriptionViewModel::showsSearchItem() const {
    // The speaker view hides the search only when there is a speaker transcript to show; with the
    // flag set but no such transcript, the search stays on offer.
    return !isVideoSource() && !(m_showSpeakerView && hasSpeakerTranscript());
}

void DetailedTranscriptionViewModel::setShowSpeakerView(bool shown) {
    if (shown == m_showSpeakerView)
        return;
    m_showSpeakerView = shown;
    if (shown)
        m_speakerTranscript->appeared();
    else
        m_speakerTranscript->disappeared();
    // Both signals are needed: the shown view is page state, and speakerLabelCapability() passes
    // the same flag on, so the speaker action's title can change from show to hide.
    Q_EMIT pageChanged();
    Q_EMIT speakerChanged();
}

void DetailedTranscriptionViewModel::setRenamingSpeaker(bool renaming) {
    if (renaming == m_isRenamingSpeaker)
        return;
    m_isRenamingSpeaker = renaming;
    Q_EMIT pageChanged();
}

void DetailedTranscriptionViewModel::setRestoringSpeakerMedia(bool restoring) {
    if (restoring == m_isRestoringSpeakerMedia)
        return;
    m_isRestoringSpeakerMedia = restoring;
    Q_EMIT speakerChanged();
}

void DetailedTranscriptionViewModel::setSpeakerActionErrorMessage(std::optional<QString> message) {
    if (message == m_speakerActionErrorMessage)
        return;
    m_speakerActionErrorMessage = std::move(message);
    Q_EMIT speakerChanged();
}

void DetailedTranscriptionViewModel::setPlaybackFlags(bool playing, bool paused) {
    // The two flags change together under one signal, so no listener sees a mixed pair, such as
    // the new playing flag with the old paused one.
    if (playing == m_isPlaying && paused == m_isAudioPaused)
        return;
    m_isPlaying = playing;
    m_isAudioPaused = paused;
    Q_EMIT playbackFlagsChanged();
}

void DetailedTranscriptionViewModel::setFollowPaused(bool paused) {
    if (paused == m_followPaused)
        return;
    m_followPaused = paused;
    Q_EMIT followChanged();
}

void DetailedTranscriptionViewModel::setBackToCurrentPointsUp(bool pointsUp) {
    if (pointsUp == m_backToCurrentPointsUp)
        return;
    m_backToCurrentPointsUp = pointsUp;
    Q_EMIT followChanged();
}

void DetailedTranscriptionViewModel::setCurrentPlaybackTime(double seconds) {
    if (seconds == m_currentPlaybackTime)
        return;
    m_currentPlaybackTime = seconds;
    Q_EMIT currentPlaybackTimeChanged();
}

void DetailedTranscriptionViewModel::setAudioDuration(double seconds) {
    if (seconds == m_audioDuration)
        return;
    m_audioDuration = seconds;
    Q_EMIT audioDurationChanged();
}

void DetailedTranscriptionViewModel::setFontSizeOption(FontSizeOption option) {
    // Stored before the comparison: the page read the setting once, in its constructor, and the
    // stored value may have changed since. Choosing the option already shown still writes it, and
    // only a visible change is signalled.
    storeFontSizeOption(m_services.settings, option);
    if (option == m_fontSizeOption)
        return;
    m_fontSizeOption = option;
    Q_EMIT fontSizeChanged();
}

int DetailedTranscriptionViewModel::textSize() const {
    return fontSizeMetrics(m_fontSizeOption).textSize;
}

int DetailedTranscriptionViewModel::lineSpacing() const {
    return fontSizeMetrics(m_fontSizeOption).lineSpacing;
}

bool DetailedTranscriptionViewModel::aiChatEnabled() const {
    return m_services.state.aiChatEnabled();
}

// --- Speakers ------------------------------------------------------------------------------

SpeakerLabelCapabilityState DetailedTranscriptionViewModel::speakerLabelCapability() const {
    return m_speakers->capabilityState(m_showSpeakerView);
}

QString DetailedTranscriptionViewModel::speakerLabelTitle() const {
    const SpeakerLabelCapabilityState state = speakerLabelCapability();
    // Only a completed identification offers show or hide. Every other state, busy and failed
    // included, keeps the identify title.
    if (state.kind == SpeakerLabelCapabilityState::Kind::completed)
        return (state.showingSpeakerView ? kHideSpeakerLabels : kShowSpeakerLabels).text();
    return kIdentifySpeakers.text();
}

bool DetailedTranscriptionViewModel::speakerButtonEnabled() const {
    // Missing audio and a failure leave the button enabled, because pressing it then opens the
    // popover with the explanation. A completed result needs a speaker view, since pressing the
    // button would switch to it. With the null speaker part the button stays disabled although its
    // state is ready, as canIdentifySpeakers() falls back to hasSpeakerView(), which is false.
    const SpeakerLabelCapabilityState::Kind kind = speakerLabelCapability().kind;
    return m_speakers->canIdentifySpeakers() && !m_isRestoringSpeakerMedia &&
           kind != SpeakerLabelCapabilityState::Kind::busy &&
           (kind != SpeakerLabelCapabilityState::Kind::completed || m_speakers->hasSpeakerView());
}

QString DetailedTranscriptionViewModel::speakerProgress() const {
    return m_speakers->progressText();
}

void DetailedTranscriptionViewModel::setShowSpeakerCapabilityPopover(bool shown) {
    if (shown == m_showSpeakerCapabilityPopover)
        return;
    m_showSpeakerCapabilityPopover = shown;
    Q_EMIT speakerChanged();
}

QString DetailedTranscriptionViewModel::speakerPopoverText() const {
    return m_speakers->capabilityPopoverText();
}

void DetailedTranscriptionViewModel::speakerLabelAction() {
    if (!m_speakers->canIdentifySpeakers())
        return;
    // A recorded error comes before the capability state: the action shows the popover and starts
    // nothing until setSpeakerActionErrorMessage has been given an empty optional.
    if (m_speakerActionErrorMessage) {
        setShowSpeakerCapabilityPopover(true);
        return;
    }
    using Kind = SpeakerLabelCapabilityState::Kind;
    // Each kind is named and there is no default, so a compiler that checks enum switches can
    // point out a kind added later.
    switch (speakerLabelCapability().kind) {
    case Kind::audioMissing:
    case Kind::failed:
        setShowSpeakerCapabilityPopover(true);
        return;
    case Kind::busy:
        return;
    case Kind::completed:
        m_speakers->toggleSpeakerView();
        return;
    case Kind::ready:
    case Kind::modelRequired:
    case Kind::timestampRequired:
    case Kind::sourceUnavailable:
        // These four states all go to the speaker part as a first run with an automatic speaker
        // count; what a missing model or missing timestamps require is left to that part.
        m_speakers->startSpeakerIdentification(std::nullopt, false);
        return;
    }
}

// --- Texts ---------------------------------------------------------------------------------

QString DetailedTranscriptionViewModel::backLabel() {
    return kBack.text();
}

QString DetailedTranscriptionViewModel::searchHelp() {
    return kSearchHelp.text();
}

QString DetailedTranscriptionViewModel::searchPlaceholder() {
    return kSearchPlaceholder.text();
}

QString DetailedTranscriptionViewModel::closeSearchLabel() {
    return kCloseSearch.text();
}

QString DetailedTranscriptionViewModel::moreActionsLabel() {
    return kMoreActions.text();
}

QString DetailedTranscriptionViewModel::doneLabel() {
    return kDone.text();
}

QString DetailedTranscriptionViewModel::aiChatLabel() {
    return kAIChat.text();
}

QString DetailedTranscriptionViewModel::titlePlaceholder() {
    return DetailPageTexts::kDetailedTranscript.text();
}

QString DetailedTranscriptionViewModel::translationTargetHeading() {
    return translationTargetHeadingText();
}

// --- Lifecycle -----------------------------------------------------------------------------

void DetailedTranscriptionViewModel::afterNextTurn(std::function<void()> action) {
    // A delay of zero runs the action once control is back in the event loop. The handle is kept
    // in m_nextTurn, one for the page, so a later call takes the place of the earlier handle.
    m_nextTurn = m_services.timers.singleShot(std::chrono::milliseconds(0), this, std::move(action));
}

// Nothing has been loaded yet when this returns; the work follows on the next turn. The paragraphs
// come first, then markers, missing audio and playback.
void DetailedTranscriptionViewModel::appeared() {
    afterNextTurn([this] {
        m_paragraphs->rebuildParagraphs();
        m_meetingMarkers->loadMeetingMarkers();
        m_missingOtherSideAudio->loadMissingOtherSideAudio();
        m_playback->loadAudioDuration();
        m_playback->restorePlaybackState();
        setViewFocused(true);
        // A speaker transcript that can be shown wins over the request to identify speakers, so
        // opening an already labelled note does not start another run. The other branch takes the
        // same path as the button and keeps its checks, including the popover for missing audio.
        if (hasSpeakerTranscript() && m_speakers->hasSpeakerView())
            setShowSpeakerView(true);
        else if (m_startsSpeakerIdentification)
            speakerLabelAction();
    });
}

// The order carries meaning: the cue edit has to be in the note before the pending save is
// flushed, and the playback state is saved before the flags are cleared and the player is paused.
void DetailedTranscriptionViewModel::disappeared() {
    // An open cue edit is committed before the library's pending save is
    // written below.
    if (m_videoPage)
        m_videoPage->handleDisappear();
    if (m_showSpeakerView)
        m_speakerTranscript->disappeared();
    m_playback->cancelPlayerHide();
    m_services.state.library().flushCoalescedSave();
    // An open paragraph is committed with the leave occasion, so the paragraph part can tell it
    // from a save the user asked for.
    if (m_paragraphs->isEditingParagraph())
        m_paragraphs->commitParagraphEdit(EditCommitOccasion::leave);
    m_playback->savePlaybackState();
    m_playback->stopPlaybackTimer();
    // True for paused audio as well, since pausing sets a second flag and leaves this one. A
    // paused player therefore gets the same delayed stop.
    if (m_isPlaying) {
        m_playback->pausePlayback();
        // The flags drop at once, so the page reads as stopped while the player itself finishes
        // only after kPlayerStopDelay.
        setPlaybackFlags(false, false);
        m_playerStop = m_services.timers.singleShot(kPlayerStopDelay, this, [this] {
            // Cleared before the stop, so the destructor finds nothing pending and does not finish
            // the same stop a second time.
            m_playerStop.reset();
            m_playback->finishPlaybackStop();
        });
    }
}

void DetailedTranscriptionViewModel::menuTrackingBegan() {
    // The player's hiding is called off while a menu is open and scheduled afresh in
    // menuTrackingEnded(), so the controls do not vanish under an open menu.
    m_isMenuTracking = true;
    m_playback->cancelPlayerHide();
}

void DetailedTranscriptionViewModel::menuTrackingEnded() {
    m_isMenuTracking = false;
    m_playback->schedulePlayerHide();
}

void DetailedTranscriptionViewModel::scrollWheelMoved(double deltaY, QPointF position, QRectF transcriptFrame) {
    // The handler is a pure function, so it gets a copy of the state and answers with the changes.
    // The position is always filled in here; the case of an event without one does not arise from
    // this caller.
    TranscriptScrollPageState page;
    page.isPlaying = m_isPlaying;
    page.isAudioPaused = m_isAudioPaused;
    page.showSpeakerView = m_showSpeakerView;
    page.hasSpeakerResult = hasSpeakerTranscript();
    page.transcriptScrollFrame = transcriptFrame;
    page.followPaused = m_followPaused;
    page.backToCurrentPointsUp = m_backToCurrentPointsUp;
    const TranscriptScrollWheelOutcome outcome = handleTranscriptScrollWheel(page, {deltaY, position});
    // Both fields are written directly and announced once. Going through the two setters would
    // signal twice and show listeners a paused follow with the old arrow direction in between. A
    // field the outcome leaves empty keeps its value: a first scroll of -12 with the arrow already
    // up changes only followPaused.
    if (outcome.followPaused || outcome.backToCurrentPointsUp) {
        m_followPaused = outcome.followPaused.value_or(m_followPaused);
        m_backToCurrentPointsUp = outcome.backToCurrentPointsUp.value_or(m_backToCurrentPointsUp);
        Q_EMIT followChanged();
    }
    // Called for each wheel event, also when the outcome is empty because nothing plays or the
    // pointer is outside the transcript.
    m_playback->followScrollMonitor();
}
