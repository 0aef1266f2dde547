#pragma once

#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QObject>
#include <QString>
#include <QVariantList>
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
    // [highlightStart, highlightEnd); an empty range plays nothing.
    Q_PROPERTY(int highlightStart READ highlightStart WRITE setHighlightStart NOTIFY inputsChanged)
    Q_PROPERTY(int highlightEnd READ highlightEnd WRITE setHighlightEnd NOTIFY inputsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY inputsChanged)
    Q_PROPERTY(QString text READ text NOTIFY compositionChanged)
    // {start, end, address} and {start, end}, in characters of `text`.
    Q_PROPERTY(QVariantList links READ links NOTIFY compositionChanged)
    Q_PROPERTY(QVariantList searchMarks READ searchMarks NOTIFY compositionChanged)
    // The band, or 0 and 0 when nothing plays.
    Q_PROPERTY(int bandStart READ bandStart NOTIFY compositionChanged)
    Q_PROPERTY(int bandEnd READ bandEnd NOTIFY compositionChanged)
public:
    explicit TranscriptSegmentComposition(QObject* parent = nullptr);

    TranscriptParagraph paragraph() const { return m_paragraph; }
    void setParagraph(const TranscriptParagraph& paragraph);
    bool isHighlighted() const { return m_isHighlighted; }
    void setHighlighted(bool highlighted);
    int highlightStart() const { return m_highlightStart; }
    void setHighlightStart(int start);
    int highlightEnd() const { return m_highlightEnd; }
    void setHighlightEnd(int end);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& searchText);

    QString text() const { return m_text; }
    QVariantList links() const { return m_links; }
    QVariantList searchMarks() const { return m_searchMarks; }
    int bandStart() const { return m_bandStart; }
    int bandEnd() const { return m_bandEnd; }

    // A link of the text was clicked: a segment's link plays from its start
    // on the next turn of the event loop; every other address does nothing.
    // Either way the link is handled here, never opened by the desktop.
    Q_INVOKABLE void openSegmentLink(const QString& address);

Q_SIGNALS:
    void inputsChanged();
    void compositionChanged();
    void segmentTapped(double seconds);

private:
    void recompose();

    TranscriptParagraph m_paragraph;
    bool m_isHighlighted = false;
    int m_highlightStart = 0;
    int m_highlightEnd = 0;
    QString m_searchText;
    QString m_text;
    QVariantList m_links;
    QVariantList m_searchMarks;
    int m_bandStart = 0;
    int m_bandEnd = 0;
};
