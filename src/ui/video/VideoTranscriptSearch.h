#pragma once

#include "text/SearchTextQuery.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class SubtitleCueListModel;
struct EditableSubtitleSegment;

// The video page's transcript search over its cue list: the matching cues,
// the selected one, the steps between them with wrap-around, and the bar's
// visibility and focus. The page supplies the seek of its player and the
// move of the keyboard to the video. GUI thread.
class VideoTranscriptSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The video page owns its transcript search.")
    Q_PROPERTY(QString transcriptSearchText READ transcriptSearchText WRITE setTranscriptSearchText NOTIFY
                   transcriptSearchTextChanged)
    Q_PROPERTY(bool isTranscriptSearchVisible READ isTranscriptSearchVisible NOTIFY visibilityChanged)
    Q_PROPERTY(bool isTranscriptSearchFocused READ isTranscriptSearchFocused WRITE setTranscriptSearchFocused NOTIFY
                   focusChanged)
    Q_PROPERTY(QString transcriptSearchCountText READ transcriptSearchCountText NOTIFY matchesChanged)
    Q_PROPERTY(bool hasMatches READ hasMatches NOTIFY matchesChanged)
    Q_PROPERTY(int selectedSearchMatchSegmentIndex READ selectedSearchMatchRow NOTIFY matchesChanged)
    // The text of the active query (the trimmed search text of the last
    // non-blank search), empty without one. A row's marks depend on it: a
    // binding that reads it asks marksFor again when the query changes.
    Q_PROPERTY(QString activeSearchText READ activeSearchText NOTIFY activeSearchQueryChanged)

public:
    using Seek = std::function<void(double seconds)>;
    using FocusVideo = std::function<void()>;

    VideoTranscriptSearch(const SubtitleCueListModel& cues, Seek seek, FocusVideo focusVideo,
                          QObject* parent = nullptr);

    const QString& transcriptSearchText() const { return m_transcriptSearchText; }
    // Every change recomputes the matches and selects the first.
    void setTranscriptSearchText(const QString& text);
    bool isTranscriptSearchVisible() const { return m_isTranscriptSearchVisible; }
    bool isTranscriptSearchFocused() const { return m_isTranscriptSearchFocused; }
    // The field's focus; losing it closes a bar whose text is blank.
    void setTranscriptSearchFocused(bool focused);

    const QList<qsizetype>& searchMatchIndices() const { return m_searchMatchIndices; }
    const std::optional<SearchTextQuery>& activeSearchQuery() const { return m_activeSearchQuery; }
    QString activeSearchText() const;
    // The active query's matches in a cue text for its row: {start, end,
    // isCurrent} in UTF-16 code units, only the first current, and only
    // when `isCurrent` (the cue holds the selected match). None without a
    // query.
    Q_INVOKABLE QVariantList marksFor(const QString& text, bool isCurrent) const;
    qsizetype selectedSearchMatch() const { return m_selectedSearchMatch; }
    std::optional<qsizetype> selectedSearchMatchSegmentIndex() const;
    QString transcriptSearchCountText() const;
    bool hasMatches() const { return !m_searchMatchIndices.isEmpty(); }
    const std::optional<QUuid>& requestedScrollSegmentID() const { return m_requestedScrollSegmentID; }
    // Asks the list to bring a cue to its centre; the same id again asks
    // nothing.
    void setRequestedScrollSegmentID(const QUuid& id);

    // After a text change and a load (false), and after a save (true, which
    // keeps the selected cue while it still matches).
    void recomputeTranscriptSearch(bool preserveSelection);
    Q_INVOKABLE void stepTranscriptSearch(int direction);
    Q_INVOKABLE void openTranscriptSearch();
    Q_INVOKABLE void closeTranscriptSearch();
    Q_INVOKABLE void toggleTranscriptSearch();
    Q_INVOKABLE void closeTranscriptSearchIfBlank();

Q_SIGNALS:
    void transcriptSearchTextChanged();
    void visibilityChanged();
    void focusChanged();
    void matchesChanged();
    void activeSearchQueryChanged();
    void scrollRequested(const QUuid& segmentId);

private:
    int selectedSearchMatchRow() const { return int(selectedSearchMatchSegmentIndex().value_or(-1)); }
    // The cue of the selected match, while the list still holds its row.
    const EditableSubtitleSegment* selectedSegment() const;
    void requestScrollToSelection();

    const SubtitleCueListModel& m_cues;
    Seek m_seek;
    FocusVideo m_focusVideo;
    QString m_transcriptSearchText;
    bool m_isTranscriptSearchVisible = false;
    bool m_isTranscriptSearchFocused = false;
    QList<qsizetype> m_searchMatchIndices;
    std::optional<SearchTextQuery> m_activeSearchQuery;
    qsizetype m_selectedSearchMatch = 0;
    std::optional<QUuid> m_requestedScrollSegmentID;
};
