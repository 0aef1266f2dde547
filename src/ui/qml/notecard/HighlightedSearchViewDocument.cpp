#include "ui/qml/notecard/HighlightedSearchViewDocument.h"

#include "ui/design/DocumentLineGap.h"
#include "ui/notecard/NoteCardControlsHighlight.h"

#include <QFontInfo>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

HighlightedSearchViewDocument::HighlightedSearchViewDocument(QObject* parent) : QObject(parent) {}

void HighlightedSearchViewDocument::setTextDocument(QQuickTextDocument* document) {
    if (document == m_textDocument)
        return;
    m_textDocument = document;
    Q_EMIT textDocumentChanged();
    rebuild();
}

void HighlightedSearchViewDocument::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    rebuild();
}

void HighlightedSearchViewDocument::setSearchText(const QString& searchText) {
    if (searchText == m_searchText)
        return;
    m_searchText = searchText;
    Q_EMIT searchTextChanged();
    rebuild();
}

void HighlightedSearchViewDocument::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    rebuild();
}

void HighlightedSearchViewDocument::setLineGap(double gap) {
    if (gap == m_lineGap)
        return;
    m_lineGap = gap;
    Q_EMIT lineGapChanged();
    if (QTextDocument* doc = document())
        applyDocumentLineGap(*doc, m_lineGap);
}

void HighlightedSearchViewDocument::setLineLimit(int limit) {
    if (limit == m_lineLimit)
        return;
    m_lineLimit = limit;
    Q_EMIT lineLimitChanged();
    rebuild();
}

void HighlightedSearchViewDocument::setLaidOutLines(int lines) {
    if (lines == m_laidOutLines)
        return;
    m_laidOutLines = lines;
    Q_EMIT laidOutLinesChanged();
    checkFilled();
}

void HighlightedSearchViewDocument::setLineWidth(double width) {
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    Q_EMIT lineWidthChanged();
    // A text cut before the width was known holds what the widest guess
    // needs, which every later keystroke would lay out again: cut it to the
    // width once. Otherwise a narrower view lays what it holds out in more
    // lines, and a wider one that then fills too few takes more
    // (checkFilled).
    if (m_cut && m_heldPerLine == kCharactersPerLine && assumedPerLine() < kCharactersPerLine)
        rebuild();
}

void HighlightedSearchViewDocument::setFont(const QFont& font) {
    if (font == m_font)
        return;
    m_font = font;
    Q_EMIT fontChanged();
}

qsizetype HighlightedSearchViewDocument::charactersPerLine(double lineWidth, int pixelSize) {
    return ::charactersPerLine(lineWidth, pixelSize);
}

qsizetype HighlightedSearchViewDocument::assumedPerLine() const {
    // A size given in points is known here in pixels.
    return charactersPerLine(m_lineWidth, QFontInfo(m_font).pixelSize());
}

void HighlightedSearchViewDocument::checkFilled() {
    // Not while the TextEdit reports its layout: a turn later, with the
    // line count of the text it holds then.
    if (m_cut && !m_morePending && m_laidOutLines <= m_lineLimit) {
        m_morePending = true;
        QMetaObject::invokeMethod(this, &HighlightedSearchViewDocument::takeMoreIfShort, Qt::QueuedConnection);
    }
}

void HighlightedSearchViewDocument::takeMoreIfShort() {
    m_morePending = false;
    if (!m_cut || m_laidOutLines > m_lineLimit)
        return;
    // A view grown wider than the held text was guessed for takes what its
    // new width needs; one whose characters are narrower than guessed takes
    // twice as much.
    if (assumedPerLine() > m_heldPerLine)
        m_widenings = 0;
    else
        ++m_widenings;
    rebuild();
}

void HighlightedSearchViewDocument::componentComplete() {
    m_complete = true;
    rebuild();
}

QTextDocument* HighlightedSearchViewDocument::document() const {
    return m_complete && m_textDocument ? m_textDocument->textDocument() : nullptr;
}

void HighlightedSearchViewDocument::rebuild() {
    QTextDocument* doc = document();
    if (!doc)
        return;
    // Highlighting is formatting, not editing: nothing to undo. The text is
    // set afresh even when only the marks move: a document whose formats
    // alone change lays itself out again on a timer, a frame or so late.
    doc->setUndoRedoEnabled(false);
    // Thirty doublings hold any text; the cap keeps the shift defined.
    m_heldPerLine = assumedPerLine() << std::min(m_widenings, 30);
    const qsizetype shownLength =
        shownTextLength(m_text, m_lineLimit, m_heldPerLine * (qsizetype(std::max(m_lineLimit, 0)) + 1));
    const QString shown = m_text.first(shownLength);
    m_cut = shownLength < m_text.size();
    setMarkedPlainText(*doc, shown, m_lineGap, searchHighlightRanges(shown, m_searchText), searchHighlightColor(m_dark));
    // A new text can lay out in as many lines as the old one, which the
    // line count does not report.
    checkFilled();
}
