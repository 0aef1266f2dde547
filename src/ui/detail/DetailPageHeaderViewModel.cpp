/*
 * Turns a note's record and the app-wide translation state into the texts and yes-or-no answers
 * shown above a transcript. The constructor routes the note's field changes and three signals of
 * the state into the single changed signal, upon which bindings read the getters again. What the
 * page supplies through its callbacks has no signal here, so the page must call pageChanged when
 * such a value changes. A retry travels the other way, out through a callback that may be empty.
 */
#include "ui/detail/DetailPageHeaderViewModel.h"

#include "core/LocalizedText.h"
#include "library/projection/DisplayProjection.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "library/status/FileExistenceCache.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "state/textservices/TextServicesState.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/detail/TranscriptParagraphLabels.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kEditTitlePlaceholder{"DetailedTranscriptionView", "edit_title_placeholder",
                                              "Placeholder of the title field while the whole transcript is edited",
                                              "Title"};
constexpr LocalizedText kDurationFormat{"DetailedTranscriptionView", "duration_format",
                                        "The note's length beside its date; %1 is the length, as 4:05", "%1"};
constexpr LocalizedText kPlaybackAlignmentApproximate{
    "DetailedTranscriptionView", "playback_alignment_approximate",
    "Notice over a note whose text was edited so much that the playing words can only be guessed",
    "After extensive edits, playback highlighting may be approximate."};

} // namespace

QString detailDurationText(double seconds) {
    // NaN compares false with 0, so the finite test is what catches it. Zero is a valid length and
    // gets a text; 245 seconds reads 4:05.
    if (!std::isfinite(seconds) || seconds < 0)
        return {};
    return kDurationFormat.text().arg(timestampLabel(seconds));
}

DetailPageHeaderViewModel::DetailPageHeaderViewModel(VirevidState& state, std::shared_ptr<Message> note, Page page,
                                                     QObject* parent)
    : QObject(parent), m_state(state), m_note(std::move(note)), m_page(std::move(page)) {
    // The note parameter was moved from in the initializer list, so the connection must use
    // m_note. Every field change is passed on, whichever field it was.
    m_connections.append(connect(m_note.get(), &Message::fieldChanged, this, &DetailPageHeaderViewModel::changed));
    m_connections.append(
        connect(&m_state, &VirevidState::isTranslatingChanged, this, &DetailPageHeaderViewModel::changed));
    m_connections.append(connect(&m_state, &VirevidState::pendingTranslationMessageIdChanged, this,
                                 &DetailPageHeaderViewModel::changed));
    m_connections.append(
        connect(&m_state, &VirevidState::translationFailuresChanged, this, &DetailPageHeaderViewModel::changed));
}

DetailPageHeaderViewModel::~DetailPageHeaderViewModel() {
    // The note is shared and the state is held by reference, so both can outlive this object.
    // Disconnecting here, while the members are still alive, keeps their signals from reaching it
    // during the rest of its destruction.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
}

void DetailPageHeaderViewModel::pageChanged() {
    Q_EMIT changed();
}

QString DetailPageHeaderViewModel::timestamp() const {
    return m_note->timestamp();
}

QString DetailPageHeaderViewModel::durationText() const {
    const std::optional<double>& duration = m_note->cachedAudioDuration();
    return duration ? detailDurationText(*duration) : QString();
}

bool DetailPageHeaderViewModel::showsApproximateAlignmentNotice() const {
    const std::optional<QUrl> audio = audioFileURL(*m_note);
    // Without a file to play there are no playing words to highlight, so the notice would be
    // pointless.
    if (!audio || !cachedFileExists(mediaPathOf(*audio)))
        return false;
    // Both are needed to hide the notice: the speaker view switched on and a speaker transcript to
    // show in it. A missing callback counts as switched off.
    if (m_page.showSpeakerView && m_page.showSpeakerView() && hasSpeakerTranscript(*m_note))
        return false;
    const DisplayProjection projection = m_state.library().displayProjection(*m_note);
    // A degraded projection without segments shows no notice.
    return !projection.segments.isEmpty() && projection.reliability == DisplayProjectionReliability::degraded;
}

QString DetailPageHeaderViewModel::approximateAlignmentText() {
    return kPlaybackAlignmentApproximate.text();
}

QString DetailPageHeaderViewModel::titlePlaceholder() {
    return kEditTitlePlaceholder.text();
}

bool DetailPageHeaderViewModel::showsTranslating() const {
    // The translating flag is app-wide, so the id is compared too: another note's translation does
    // not show here.
    return m_state.isTranslating() && m_state.pendingTranslationMessageId() == m_note->id();
}

bool DetailPageHeaderViewModel::showsTranslationFailure() const {
    // A translation under way hides an earlier failure, so the two rows are not shown together.
    return !showsTranslating() && translationFailure().kind().has_value();
}

TranslationFailureKindValue DetailPageHeaderViewModel::translationFailure() const {
    const std::optional<TranslationFailureKind> failure = m_state.textServices().effectiveTranslationFailure(*m_note);
    // Without a failure the value is a default one, whose kind showsTranslationFailure relies on
    // being empty.
    return failure ? TranslationFailureKindValue(*failure) : TranslationFailureKindValue();
}

void DetailPageHeaderViewModel::retryTranslationFromHeader() {
    if (m_page.retryTranslation)
        m_page.retryTranslation();
}
