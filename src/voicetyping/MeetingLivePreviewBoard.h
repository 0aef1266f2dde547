#pragma once

#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

// The text model behind the live preview: finished rows, and per track an
// open tail of firm ink and provisional grey text, with the gaps where the
// preview produced nothing (marked with an ellipsis once text is shown),
// which the final text of a transcribed window may fill later. A value owned
// by its controller; GUI thread.
class MeetingLivePreviewBoard {
public:
    enum class Origin { preview, window };

    struct Row {
        qint64 id = 0;
        QUuid uuid;
        MeetingAudioStream stream = MeetingAudioStream::system;
        double start = 0.0;
        QString text;
        Origin origin = Origin::preview;
        bool showsSpeaker = false;
        bool operator==(const Row&) const = default;
    };

    struct TailLine {
        MeetingAudioStream stream = MeetingAudioStream::system;
        double start = 0.0;
        QString ink;
        QString gray;
        bool showsSpeaker = false;
        bool operator==(const TailLine&) const = default;
    };

    struct Gap {
        double start = 0.0;
        std::optional<double> end;
        // Closed ranges (seconds) of window text already placed into the gap.
        std::vector<std::pair<double, double>> shownWindows;
        bool markerPlaced = false;
        bool operator==(const Gap&) const = default;
    };

    // One line of the copy text: a row, or a tail line's ink and grey.
    struct Line {
        MeetingAudioStream stream = MeetingAudioStream::system;
        double start = 0.0;
        QString text;
        bool operator==(const Line&) const = default;
    };

    static constexpr int kMaxRows = 600;
    static constexpr int kMaxGapsPerTrack = 64;

    explicit MeetingLivePreviewBoard(bool labelsSpeakers = false);

    // Line breaks become single spaces; pieces are trimmed; empty pieces go.
    static QString cleanPreviewText(const QString& text);
    // "mm:ss" below an hour, "h:mm:ss" from then; negative times are 0.
    static QString previewTimeLabel(double seconds);

    void setGray(const QString& text, MeetingAudioStream stream, double start);
    void commitTail(const QString& text, MeetingAudioStream stream, double start);
    // Keeps the grey text as ink; its length in characters, 0 without grey.
    int promoteGray(MeetingAudioStream stream);
    void commitText(const QString& text, MeetingAudioStream stream, double start);
    void flushOpen(MeetingAudioStream stream);
    void appendRow(const QString& text, MeetingAudioStream stream, Origin origin, double start);
    void placeGapMarker(MeetingAudioStream stream, double time, bool useGapStart);
    void openGap(MeetingAudioStream stream, double at);
    void closeGap(MeetingAudioStream stream, double at);
    void markDropped(MeetingAudioStream stream, double from, double to);
    // True when the window's text went into a gap of the track.
    bool placeWindowText(MeetingAudioStream stream, const QString& text, double start, double end);
    void commitAllGray();

    std::vector<TailLine> tailLines() const;
    std::vector<Line> allLines() const;

    bool labelsSpeakers() const { return m_labelsSpeakers; }
    const std::vector<Row>& rows() const { return m_rows; }
    qint64 droppedRowCount() const { return m_droppedRowCount; }
    qint64 rowsVersion() const { return m_rowsVersion; }
    // A track's open tail and gaps, as the controller and tests read them.
    const QString& openText(MeetingAudioStream stream) const;
    std::optional<double> openStart(MeetingAudioStream stream) const;
    const QString& grayText(MeetingAudioStream stream) const;
    std::optional<double> grayStart(MeetingAudioStream stream) const;
    const std::vector<Gap>& gaps(MeetingAudioStream stream) const;
    bool hasShownWords(MeetingAudioStream stream) const;

    bool operator==(const MeetingLivePreviewBoard&) const = default;

private:
    struct TrackState {
        std::optional<double> openStart;
        QString openText;
        QString gray;
        std::optional<double> grayStart;
        std::vector<Gap> gaps;
        bool hasShownWords = false;
        bool operator==(const TrackState&) const = default;
    };

    TrackState& track(MeetingAudioStream stream);
    const TrackState& track(MeetingAudioStream stream) const;

    bool m_labelsSpeakers = false;
    std::vector<Row> m_rows;
    qint64 m_droppedRowCount = 0;
    qint64 m_rowsVersion = 0;
    qint64 m_nextRowID = 0;
    TrackState m_system;
    TrackState m_microphone;
};
