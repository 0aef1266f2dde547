#pragma once

#include "text/CharacterRange.h"
#include "ui/design/PlaybackRangeFeed.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What a plain paragraph's text view shows, composed from the paragraph's
// segments whenever an input changes: the joined text, its links, search
// marks and playing band, in the forms the kit's TranscriptTextView takes.
// It also reads the links the view reports clicked. GUI thread.
class TranscriptSegmentComposition : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TranscriptParagraph paragraph READ paragraph WRITE setParagraph NOTIFY inputsChanged)
    Q_PROPERTY(bool isHighlighted READ isHighlighted WRITE setHighlighted NOTIFY inputsChanged)
    // The playing text in the paragraph's own user-perceived characters,
    // {start, end}, as one value so that a move of both ends composes once;
    // none (or an empty range) plays nothing.
    Q_PROPERTY(QVariant highlightRange READ highlightRange WRITE setHighlightRange NOTIFY inputsChanged)
    // The playing range fed from the page's paragraph list, in place of
    // highlightRange when set: it moves without a new value through QML.
    Q_PROPERTY(PlaybackRangeFeed* highlightFeed READ highlightFeed WRITE setHighlightFeed NOTIFY inputsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY inputsChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // {start, end, address} and {start, end}, in characters of `text`.
    Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)
    Q_PROPERTY(QVariantList searchMarks READ searchMarks NOTIFY searchMarksChanged)
    // The band as {start, end}, one value for the text view's playback
    // range; {0, 0} when nothing plays.
    Q_PROPERTY(QVariantMap band READ band NOTIFY bandChanged)
    // The same band for the text view's document, which follows it in C++.
    Q_PROPERTY(PlaybackRangeFeed* bandFeed READ bandFeed CONSTANT)
public:
    explicit TranscriptSegmentComposition(QObject* parent = nullptr);

    TranscriptParagraph paragraph() const { return m_paragraph; }
    void setParagraph(const TranscriptParagraph& paragraph);
    bool isHighlighted() const { return m_isHighlighted; }
    void setHighlighted(bool highlighted);
    QVariant highlightRange() const { return m_highlightRange; }
    void setHighlightRange(const QVariant& range);
    PlaybackRangeFeed* highlightFeed() const { return m_highlightFeed; }
    void setHighlightFeed(PlaybackRangeFeed* feed);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& searchText);

    QString text() const { return m_text; }
    QVariantList links() const { return m_links; }
    QVariantList searchMarks() const { return m_searchMarks; }
    QVariantMap band() const { return m_band; }
    PlaybackRangeFeed* bandFeed() { return &m_bandFeed; }

    // A link of the text was clicked: a segment's link plays from its start
    // on the next turn of the event loop; every other address does nothing.
    // Either way the link is handled here, never opened by the desktop.
    Q_INVOKABLE void openSegmentLink(const QString& address);

Q_SIGNALS:
    void inputsChanged();
    // Each output tells its own change: the playing band moves four times a
    // second, and the text view then takes only the band, not the text,
    // links and marks again.
    void textChanged();
    void linksChanged();
    void searchMarksChanged();
    void bandChanged();
    void segmentTapped(double seconds);

private:
    // The text, links and marks, then the band over them.
    void recompose();
    void updateBand();

    TranscriptParagraph m_paragraph;
    bool m_isHighlighted = false;
    QVariant m_highlightRange;
    QPointer<PlaybackRangeFeed> m_highlightFeed;
    QString m_searchText;
    QString m_text;
    QVariantList m_links;
    QVariantList m_searchMarks;
    QVariantMap m_band;
    PlaybackRangeFeed m_bandFeed;
    QList<CharacterRange> m_segmentSpans;
};
