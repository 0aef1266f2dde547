/*
 * Holds the display texts as compile-time LocalizedText constants under one shared context and
 * hands them to QML through a singleton. Fixed texts are properties whose getters look the text up
 * on each call; the cue count is an invokable instead, because it needs an argument. A further
 * fixed text takes three parts: the constant, a getter and a Q_PROPERTY line.
 */
#pragma once

#include "core/LocalizedText.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The texts of the cue list's header and its search bar.
namespace VideoTranscriptSearchText {

inline constexpr const char* kContext = "VideoSubtitleEditorView";

inline constexpr LocalizedText kTitle{kContext, "Subtitle", "Title of the video page's subtitle list"};
// The key carries %lld, while the last argument carries %1, the marker that QString::arg() in
// cueCount() fills: 12 gives "(12)". A text without a numbered marker would come back without the
// count.
inline constexpr LocalizedText kCueCount{kContext, "(%lld)", "Number of subtitle cues; %lld is the count", "(%1)"};
inline constexpr LocalizedText kSearchHelp{kContext, "search_transcript_help", "Search Transcript",
                                           "Search Transcript"};
inline constexpr LocalizedText kSearchPlaceholder{kContext, "search_transcript", "Search in transcript",
                                                  "Search in transcript"};
inline constexpr LocalizedText kClearSearch{kContext, "a11y_clear_search", "Clear search text", "Clear search"};
inline constexpr LocalizedText kPreviousResult{kContext, "a11y_previous_result",
                                               "VoiceOver: go to the previous search result", "Previous result"};
inline constexpr LocalizedText kNextResult{kContext, "a11y_next_result", "VoiceOver: go to the next search result",
                                           "Next result"};

} // namespace VideoTranscriptSearchText

// Those texts for the header's and the bar's views. Stateless. GUI thread.
class VideoTranscriptSearchTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString searchHelp READ searchHelp CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString clearSearch READ clearSearch CONSTANT)
    Q_PROPERTY(QString previousResult READ previousResult CONSTANT)
    Q_PROPERTY(QString nextResult READ nextResult CONSTANT)

public:
    explicit VideoTranscriptSearchTexts(QObject* parent = nullptr) : QObject(parent) {}

    // Read through a CONSTANT property, as are the getters below: with no notify signal, a QML
    // binding does not evaluate again by itself if text() later returns something else.
    QString title() const { return VideoTranscriptSearchText::kTitle.text(); }
    // "(12)" for twelve cues.
    Q_INVOKABLE QString cueCount(int count) const;
    QString searchHelp() const { return VideoTranscriptSearchText::kSearchHelp.text(); }
    QString searchPlaceholder() const { return VideoTranscriptSearchText::kSearchPlaceholder.text(); }
    QString clearSearch() const { return VideoTranscriptSearchText::kClearSearch.text(); }
    QString previousResult() const { return VideoTranscriptSearchText::kPreviousResult.text(); }
    QString nextResult() const { return VideoTranscriptSearchText::kNextResult.text(); }
};
