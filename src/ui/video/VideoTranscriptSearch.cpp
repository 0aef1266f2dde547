/*
 * Finds the cues whose text matches a search and keeps one match selected for scrolling, seeking
 * and highlighting. A text change passes through the recompute, which rebuilds the row list and
 * the query together, then announces them and asks for a scroll to the selection. Stepping moves
 * within that row list without searching again, and it also seeks the player. Matches are held as
 * row numbers into the borrowed cue list, so they fit the list only as it stood at the last
 * recompute and must be recomputed after the cues change. Closing the bar clears the text by the
 * same path.
 */
#include "VideoTranscriptSearch.h"

#include "SubtitleCueListModel.h"
#include "SubtitleSearchHighlight.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

VideoTranscriptSearch::VideoTranscriptSearch(const SubtitleCueListModel& cues, Seek seek, FocusVideo focusVideo,
                                             QObject* parent)
    : QObject(parent), m_cues(cues), m_seek(std::move(seek)), m_focusVideo(std::move(focusVideo)) {}

void VideoTranscriptSearch::setTranscriptSearchText(const QString& text) {
    if (m_transcriptSearchText == text) return;
    m_transcriptSearchText = text;
    Q_EMIT transcriptSearchTextChanged();
    recomputeTranscriptSearch(false);
}

void VideoTranscriptSearch::setTranscriptSearchFocused(bool focused) {
    if (m_isTranscriptSearchFocused == focused) return;
    m_isTranscriptSearchFocused = focused;
    Q_EMIT focusChanged();
    if (!focused) closeTranscriptSearchIfBlank();
}

std::optional<qsizetype> VideoTranscriptSearch::selectedSearchMatchSegmentIndex() const {
    // The selection stays 0 when nothing matches, so this range check is what turns an empty
    // result into no row.
    if (m_selectedSearchMatch < 0 || m_selectedSearchMatch >= m_searchMatchIndices.size()) return std::nullopt;
    return m_searchMatchIndices[m_selectedSearchMatch];
}

const EditableSubtitleSegment* VideoTranscriptSearch::selectedSegment() const {
    const auto row = selectedSearchMatchSegmentIndex();
    // Rows can outlast a list that has since become shorter. The returned pointer refers into the
    // model's own list, so use it at once and don't store it.
    if (!row || *row >= m_cues.segments().size()) return nullptr;
    return &m_cues.segments()[*row];
}

QString VideoTranscriptSearch::activeSearchText() const {
    return m_activeSearchQuery && !m_activeSearchQuery->variants().isEmpty() ? m_activeSearchQuery->variants().first()
                                                                             : QString();
}

QVariantList VideoTranscriptSearch::marksFor(const QString& text, bool isCurrent) const {
    QVariantList marks;
    for (const SubtitleSearchHighlight::Mark& mark : SubtitleSearchHighlight::marks(text, m_activeSearchQuery, isCurrent)) {
        // The end is exclusive: a mark starting at 4 with length 3 gives end 7.
        marks.append(QVariantMap{{u"start"_s, mark.range.start},
                                 {u"end"_s, mark.range.start + mark.range.length},
                                 {u"isCurrent"_s, mark.isCurrent}});
    }
    return marks;
}

QString VideoTranscriptSearch::transcriptSearchCountText() const {
    if (m_searchMatchIndices.isEmpty()) return u"0/0"_s;
    return u"%1/%2"_s.arg(m_selectedSearchMatch + 1).arg(m_searchMatchIndices.size());
}

void VideoTranscriptSearch::setRequestedScrollSegmentID(const QUuid& id) {
    if (m_requestedScrollSegmentID == id) return;
    m_requestedScrollSegmentID = id;
    Q_EMIT scrollRequested(id);
}

void VideoTranscriptSearch::recomputeTranscriptSearch(bool preserveSelection) {
    const QList<EditableSubtitleSegment>& segments = m_cues.segments();
    const QString trimmed = m_transcriptSearchText.trimmed();
    std::optional<QUuid> keptId;
    // The id is read while the old match rows are still in place, because the row of the same
    // cue's match may have a different position afterwards.
    if (preserveSelection) {
        if (const EditableSubtitleSegment* selected = selectedSegment()) keptId = selected->id;
    }
    const std::optional<SearchTextQuery> previousQuery = m_activeSearchQuery;
    if (trimmed.isEmpty()) {
        m_searchMatchIndices.clear();
        m_selectedSearchMatch = 0;
        m_activeSearchQuery.reset();
        Q_EMIT matchesChanged();
        if (previousQuery) Q_EMIT activeSearchQueryChanged();
        return;
    }
    m_activeSearchQuery = SearchTextQuery::scriptVariants(trimmed);
    m_searchMatchIndices.clear();
    for (qsizetype row = 0; row < segments.size(); ++row) {
        const QString& text = segments[row].text;
        if (!text.isEmpty() && m_activeSearchQuery->matches(text)) m_searchMatchIndices.append(row);
    }
    // The first match is the fallback when no selection is kept or the kept cue no longer matches.
    m_selectedSearchMatch = 0;
    if (keptId) {
        for (qsizetype position = 0; position < m_searchMatchIndices.size(); ++position) {
            if (segments[m_searchMatchIndices[position]].id == *keptId) {
                m_selectedSearchMatch = position;
                break;
            }
        }
    }
    Q_EMIT matchesChanged();
    // Adding a trailing space rebuilds the matches but leaves the trimmed query equal, so the
    // rows' marks need not be asked for again.
    if (previousQuery != m_activeSearchQuery) Q_EMIT activeSearchQueryChanged();
    requestScrollToSelection();
}

void VideoTranscriptSearch::stepTranscriptSearch(int direction) {
    const qsizetype count = m_searchMatchIndices.size();
    if (count == 0) return;
    // The second addition and modulo handle C++'s negative remainders: with 3 matches, stepping -1
    // from 0 gives (-1 + 3) % 3 = 2, and +1 from 2 gives 0.
    m_selectedSearchMatch = ((m_selectedSearchMatch + direction) % count + count) % count;
    Q_EMIT matchesChanged();
    const EditableSubtitleSegment* selected = selectedSegment();
    if (!selected) return;
    setRequestedScrollSegmentID(selected->id);
    if (m_seek) m_seek(selected->startTime);
}

void VideoTranscriptSearch::openTranscriptSearch() {
    if (!m_isTranscriptSearchVisible) {
        m_isTranscriptSearchVisible = true;
        Q_EMIT visibilityChanged();
    }
    // The field exists only once the bar is shown, so its focus is asked
    // for on the next turn of the event loop.
    QMetaObject::invokeMethod(
        this, [this] {
            // The bar may have been closed before this queued call runs, so visibility is checked
            // again.
            if (m_isTranscriptSearchVisible) setTranscriptSearchFocused(true);
        },
        Qt::QueuedConnection);
}

void VideoTranscriptSearch::closeTranscriptSearch() {
    if (!m_transcriptSearchText.isEmpty()) setTranscriptSearchText(QString());
    // The flag is cleared directly because the focus setter would find a visible bar with blank
    // text, call this method again and move the focus to the video twice.
    if (m_isTranscriptSearchFocused) {
        m_isTranscriptSearchFocused = false;
        Q_EMIT focusChanged();
    }
    if (m_isTranscriptSearchVisible) {
        m_isTranscriptSearchVisible = false;
        Q_EMIT visibilityChanged();
    }
    if (m_focusVideo) m_focusVideo();
}

void VideoTranscriptSearch::toggleTranscriptSearch() {
    if (m_isTranscriptSearchVisible) {
        closeTranscriptSearch();
    } else {
        openTranscriptSearch();
    }
}

void VideoTranscriptSearch::closeTranscriptSearchIfBlank() {
    if (m_isTranscriptSearchVisible && m_transcriptSearchText.trimmed().isEmpty()) closeTranscriptSearch();
}

void VideoTranscriptSearch::requestScrollToSelection() {
    if (const EditableSubtitleSegment* selected = selectedSegment()) setRequestedScrollSegmentID(selected->id);
}
