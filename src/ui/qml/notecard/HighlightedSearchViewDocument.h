#pragma once

#include "ui/notecard/NoteCardControlsHighlight.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

// Fills the document of a read-only TextEdit with a note's text, always as
// plain text spaced as the card's transcript is, and puts the search
// highlight behind every match of the search text. A view that shows only
// its first lines holds only as much of the text as fills a line more than
// those, and marks only that: a long note is neither laid out nor searched
// whole on every keystroke. Declared inside the TextEdit and handed its
// textDocument. GUI thread.
class HighlightedSearchViewDocument : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(double lineGap READ lineGap WRITE setLineGap NOTIFY lineGapChanged)
    // The lines the view shows; 0 for all of them.
    Q_PROPERTY(int lineLimit READ lineLimit WRITE setLineLimit NOTIFY lineLimitChanged)
    // The lines the TextEdit laid the document out in: when a cut text fills
    // no more than the limit (a wide view, narrow characters), more is taken.
    Q_PROPERTY(int laidOutLines READ laidOutLines WRITE setLaidOutLines NOTIFY laidOutLinesChanged)
    // The width the TextEdit lays its lines out in (0 when not known) and
    // its font, from which a cut text guesses how much a line can hold.
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
public:
    explicit HighlightedSearchViewDocument(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& searchText);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    double lineGap() const { return m_lineGap; }
    void setLineGap(double gap);
    int lineLimit() const { return m_lineLimit; }
    void setLineLimit(int limit);
    int laidOutLines() const { return m_laidOutLines; }
    void setLaidOutLines(int lines);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);

    // What a line is assumed to hold (::charactersPerLine, the plain card
    // text's guess too).
    static constexpr qsizetype kCharactersPerLine = kUnknownWidthCharactersPerLine;
    static qsizetype charactersPerLine(double lineWidth, int pixelSize);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void textDocumentChanged();
    void textChanged();
    void searchTextChanged();
    void darkChanged();
    void lineGapChanged();
    void lineLimitChanged();
    void laidOutLinesChanged();
    void lineWidthChanged();
    void fontChanged();

private:
    QTextDocument* document() const;
    void rebuild();
    void checkFilled();
    void takeMoreIfShort();
    qsizetype assumedPerLine() const;

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_text;
    QString m_searchText;
    bool m_dark = false;
    double m_lineGap = 0;
    int m_lineLimit = 0;
    int m_laidOutLines = 0;
    double m_lineWidth = 0;
    QFont m_font;
    // How many times the characters a line is assumed to hold were doubled
    // because the held text filled no more lines than are shown.
    int m_widenings = 0;
    // The characters a line was assumed to hold for the text held now.
    qsizetype m_heldPerLine = kCharactersPerLine;
    // Whether the document holds less than the text.
    bool m_cut = false;
    bool m_morePending = false;
    bool m_complete = false;
};
