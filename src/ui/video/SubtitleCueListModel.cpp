/*
 * Turns a note's fields into a list model for the cue rows and answers which cue, and which text,
 * belongs to a playback time. A load either stores its list at once or parses on the pool and
 * takes the result back through a future watcher, where the generation number decides whether it
 * still counts. The id hash, the chunks and the timeline are all derived from the cues, so a
 * change must refresh those it touches: the hash for ids and order, the chunks for ids and texts,
 * the timeline for order and ends.
 */
#include "SubtitleCueListModel.h"

#include <QFutureWatcher>
#include <QPromise>

#include <memory>

#include <cmath>
#include <utility>

namespace {

constexpr double kUntimedCueFallbackSeconds = 60.0;
constexpr double kFallbackCueEndTolerance = 0.05;

}  // namespace

bool allowsUntimedFallback(const SubtitleCueListSource& source) {
    return !source.text.isEmpty() && !source.lacksFinalTranscript;
}

// Negative durations count as unknown. With 90 s of cached audio and a 120 s video the cue ends at
// 120; with both at 0 it ends at 60. Each call makes a fresh id.
EditableSubtitleSegment makeUntimedFallbackSegment(const SubtitleCueListSource& source, double videoDuration) {
    const double reference = std::max(std::max(source.cachedAudioDuration, 0.0), std::max(videoDuration, 0.0));
    return EditableSubtitleSegment{QUuid::createUuid(), source.text, 0.0,
                                   reference > 0 ? reference : kUntimedCueFallbackSeconds};
}

SubtitleCueListLoad buildSubtitleCueList(const SubtitleCueListSource& source, double videoDuration) {
    SubtitleCueListLoad load;
    load.segments = EditableSubtitleSegment::parseTimestampedSegments(source.timestampedText.value_or(QString()));
    // A timestamped text that yields no cue falls back too. The choice comes before the chunks and
    // the timeline are built, so they cover the fallback cue as well.
    if (load.segments.isEmpty() && allowsUntimedFallback(source)) {
        load.segments = {makeUntimedFallbackSegment(source, videoDuration)};
        load.usesUntimedFallback = true;
    }
    load.playbackChunksBySegmentID = makePlaybackChunkMap(load.segments);
    load.timeline = EditableSubtitleTimeline::build(load.segments);
    return load;
}

SubtitleCueListModel::SubtitleCueListModel(QObject* parent) : QAbstractListModel(parent) {}

int SubtitleCueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant SubtitleCueListModel::data(const QModelIndex& index, int role) const {
    // An index of another model or past the end gets an empty value, so the row used below is in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const EditableSubtitleSegment& segment = m_segments[index.row()];
    switch (role) {
    case IdRole:
        return segment.id;
    case Qt::DisplayRole:
    case TextRole:
        return segment.text;
    case StartTimeRole:
        return segment.startTime;
    case EndTimeRole:
        return segment.endTime;
    default:
        return {};
    }
}

QHash<int, QByteArray> SubtitleCueListModel::roleNames() const {
    return {{IdRole, "segmentId"}, {TextRole, "text"}, {StartTimeRole, "startTime"}, {EndTimeRole, "endTime"}};
}

// The row holds only until the list is next reset; an unknown id gives none.
std::optional<qsizetype> SubtitleCueListModel::rowOf(const QUuid& id) const {
    const auto found = m_rowsById.constFind(id);
    if (found == m_rowsById.constEnd()) return std::nullopt;
    return *found;
}

void SubtitleCueListModel::load(const SubtitleCueListSource& source, QThreadPool& pool) {
    // Raised before the path is chosen, so a load that stores its list at once also outdates a
    // parse still running.
    const quint64 generation = ++m_loadGeneration;
    if (!source.timestampedText) {
        if (allowsUntimedFallback(source)) {
            replaceSegments({makeUntimedFallbackSegment(source, m_videoDuration)});
            setUsesUntimedFallback(true);
        } else {
            // A reload after the note lost its transcript (a re-transcription
            // under way) shows nothing rather than the cues of the old one.
            if (!m_segments.isEmpty())
                replaceSegments({});
            setUsesUntimedFallback(false);
        }
        return;
    }
    // The job holds the note's fields, never the model, which may be gone
    // by the time it ends; the watcher is the model's child, so a result
    // for a model that is gone is never delivered.
    auto promise = std::make_shared<QPromise<SubtitleCueListLoad>>();
    auto* watcher = new QFutureWatcher<SubtitleCueListLoad>(this);
    // Connected before the future is set, so the end of a quick job is not missed. The watcher is
    // released on every outcome, a superseded one included.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        const QFuture<SubtitleCueListLoad> future = watcher->future();
        // A promise destroyed before it delivered still finishes its future, but without a result,
        // and result() must not be called then.
        if (generation != m_loadGeneration || future.resultCount() == 0) return;
        applyLoad(future.result());
        Q_EMIT loaded();
    });
    watcher->setFuture(promise->future());
    promise->start();
    const double videoDuration = m_videoDuration;
    // QPromise can be moved but not copied; the shared pointer lets the task be copied and keeps
    // the promise alive until the job ends. The duration is a copy taken before the job starts, so
    // the pool never reads the member.
    pool.start([promise, source, videoDuration] {
        promise->addResult(buildSubtitleCueList(source, videoDuration));
        promise->finish();
    });
}

void SubtitleCueListModel::applyLoad(SubtitleCueListLoad load) {
    resetSegments(std::move(load.segments));
    m_playbackChunksBySegmentID = std::move(load.playbackChunksBySegmentID);
    m_timeline = std::move(load.timeline);
    setUsesUntimedFallback(load.usesUntimedFallback);
    // The duration may have changed while the parse ran. The flag has to be set first, because the
    // correction does nothing for a list that is not a fallback.
    applyUntimedFallbackDuration(m_videoDuration);
}

void SubtitleCueListModel::setVideoDuration(double seconds) {
    // A non-finite duration is stored as 0, which counts as unknown, while the call below ignores
    // it and leaves the cue's present end alone.
    m_videoDuration = std::isfinite(seconds) ? seconds : 0.0;
    applyUntimedFallbackDuration(seconds);
}

void SubtitleCueListModel::applyUntimedFallbackDuration(double videoDuration) {
    if (!m_usesUntimedFallback || !std::isfinite(videoDuration) || videoDuration <= 0 || m_segments.size() != 1) {
        return;
    }
    EditableSubtitleSegment& segment = m_segments.front();
    // An end of 60 stays for a video of 60.03 s and moves for one of 60.2 s.
    if (std::abs(segment.endTime - videoDuration) <= kFallbackCueEndTolerance) return;
    segment.endTime = videoDuration;
    // Only the end moved, so the id, the row and the chunks stay and no model reset is needed; the
    // timeline holds ends and has to be rebuilt.
    m_timeline = EditableSubtitleTimeline::build(m_segments);
    const QModelIndex at = index(0);
    Q_EMIT dataChanged(at, at, {EndTimeRole});
}

void SubtitleCueListModel::replaceSegments(QList<EditableSubtitleSegment> segments) {
    resetSegments(std::move(segments));
    rebuildPlaybackIndex();
}

void SubtitleCueListModel::setSegmentText(qsizetype row, const QString& text) {
    if (row < 0 || row >= m_segments.size()) return;
    EditableSubtitleSegment& segment = m_segments[row];
    segment.text = text;
    m_playbackChunksBySegmentID.insert(segment.id, makePlaybackChunks(text, kSubtitlePlaybackChunkWidth));
    const QModelIndex at = index(int(row));
    Q_EMIT dataChanged(at, at, {TextRole});
}

void SubtitleCueListModel::rebuildPlaybackIndex() {
    m_playbackChunksBySegmentID = makePlaybackChunkMap(m_segments);
    m_timeline = EditableSubtitleTimeline::build(m_segments);
}

std::optional<qsizetype> SubtitleCueListModel::segmentIndex(double t) const {
    return m_timeline.segmentIndex(m_segments, t);
}

std::optional<QString> SubtitleCueListModel::subtitleText(double t) const {
    return ::subtitleText(t, m_segments, m_timeline, m_playbackChunksBySegmentID);
}

void SubtitleCueListModel::resetSegments(QList<EditableSubtitleSegment> segments) {
    const int before = count();
    beginResetModel();
    m_segments = std::move(segments);
    // The hash is refilled inside the reset, so a view that rereads afterwards finds rows that
    // match the list.
    m_rowsById.clear();
    m_rowsById.reserve(m_segments.size());
    for (qsizetype row = 0; row < m_segments.size(); ++row) m_rowsById.insert(m_segments[row].id, row);
    endResetModel();
    if (count() != before) Q_EMIT countChanged();
}

void SubtitleCueListModel::setUsesUntimedFallback(bool uses) {
    if (m_usesUntimedFallback == uses) return;
    m_usesUntimedFallback = uses;
    Q_EMIT usesUntimedFallbackChanged();
}
