#pragma once

#include "EditableSubtitleSegment.h"
#include "EditableSubtitleTimeline.h"
#include "SubtitlePlaybackChunks.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the cue list is built from: the note's fields that bear on it.
struct SubtitleCueListSource {
    QString text;
    std::optional<QString> timestampedText;
    double cachedAudioDuration = 0;
    bool lacksFinalTranscript = false;
};

// A built list, handed to the page in one step.
struct SubtitleCueListLoad {
    QList<EditableSubtitleSegment> segments;
    SubtitlePlaybackChunkMap playbackChunksBySegmentID;
    EditableSubtitleTimeline timeline;
    bool usesUntimedFallback = false;
};

// Whether a note with text but no usable stamps shows that text as one cue.
bool allowsUntimedFallback(const SubtitleCueListSource& source);
// The one cue of such a note: 0 to the longer known duration, else 60 s.
EditableSubtitleSegment makeUntimedFallbackSegment(const SubtitleCueListSource& source, double videoDuration);
// The parse of a note's timestamped text with its chunks and timeline (the
// source must have one). Pure; it is what runs on the thread pool.
SubtitleCueListLoad buildSubtitleCueList(const SubtitleCueListSource& source, double videoDuration);

// The video page's cue list: the cues sorted by start, their playback chunks
// and timeline, and a hash from cue id to row. GUI thread; only the parse
// runs on the pool.
class SubtitleCueListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The video page owns its cue list.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool usesUntimedFallback READ usesUntimedFallback NOTIFY usesUntimedFallbackChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, StartTimeRole, EndTimeRole };

    explicit SubtitleCueListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_segments.size()); }
    const QList<EditableSubtitleSegment>& segments() const { return m_segments; }
    const SubtitlePlaybackChunkMap& playbackChunksBySegmentID() const { return m_playbackChunksBySegmentID; }
    bool usesUntimedFallback() const { return m_usesUntimedFallback; }
    std::optional<qsizetype> rowOf(const QUuid& id) const;

    // Builds the list of a note: a timestamped text is parsed on `pool` and
    // handed back in one step (a later load supersedes it); without one the
    // fallback cue, if allowed, is stored at once.
    void load(const SubtitleCueListSource& source, QThreadPool& pool);
    // Stores a built list, then corrects a fallback cue's end to the video.
    void applyLoad(SubtitleCueListLoad load);
    // The video's duration as its metadata reports it; a fallback cue whose
    // end is more than 0.05 s off follows it.
    void setVideoDuration(double seconds);
    // Replaces the list (a save), rebuilding chunks and timeline.
    void replaceSegments(QList<EditableSubtitleSegment> segments);
    // A cue's new text, with its chunks; its id and times stay, so the
    // timeline and the other rows do too.
    void setSegmentText(qsizetype row, const QString& text);

    std::optional<qsizetype> segmentIndex(double t) const;
    std::optional<QString> subtitleText(double t) const;

Q_SIGNALS:
    void countChanged();
    void usesUntimedFallbackChanged();
    // A parse started by load has been stored.
    void loaded();

private:
    void applyUntimedFallbackDuration(double videoDuration);
    void rebuildPlaybackIndex();
    void resetSegments(QList<EditableSubtitleSegment> segments);
    void setUsesUntimedFallback(bool uses);

    QList<EditableSubtitleSegment> m_segments;
    QHash<QUuid, qsizetype> m_rowsById;
    SubtitlePlaybackChunkMap m_playbackChunksBySegmentID;
    EditableSubtitleTimeline m_timeline;
    bool m_usesUntimedFallback = false;
    double m_videoDuration = 0;
    quint64 m_loadGeneration = 0;
};
