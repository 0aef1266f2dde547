#include "ui/qml/design/TranscriptTextDocument.h"

#include "core/GraphemeClusters.h"
#include "ui/design/DocumentLineGap.h"
#include "ui/design/SearchMarks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The character boundaries of a text as positions of a document filled with
// it as plain text, where each "\r\n" is one block separator. A "\r\n" is
// always one character of its own, so no boundary falls inside one.
QList<qsizetype> transcriptDocumentBoundaries(const QString& text) {
    QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    qsizetype previous = 0;
    qsizetype collapsed = 0;
    for (qsizetype i = 1; i < boundaries.size(); ++i) {
        const qsizetype end = boundaries[i];
        if (end - previous == 2 && text.at(previous) == u'\r' && text.at(previous + 1) == u'\n')
            ++collapsed;
        previous = end;
        boundaries[i] = end - collapsed;
    }
    return boundaries;
}

// The smallest span that holds both; either may be none.
std::optional<CodeUnitRange> covering(std::optional<CodeUnitRange> span, std::optional<CodeUnitRange> range) {
    if (!range || range->isEmpty())
        return span;
    if (!span)
        return range;
    return CodeUnitRange{std::min(span->from, range->from), std::max(span->to, range->to)};
}

std::optional<CodeUnitRange> covering(std::optional<CodeUnitRange> span, const QList<CodeUnitRange>& ranges) {
    for (const CodeUnitRange& range : ranges)
        span = covering(span, range);
    return span;
}

// The part of `range` inside `span`; empty when they do not meet.
CodeUnitRange clipped(CodeUnitRange range, CodeUnitRange span) {
    return {std::max(range.from, span.from), std::min(range.to, span.to)};
}

// A colour left unset: none, or fully transparent (QML's default for one).
bool isSet(const QColor& color) {
    return color.isValid() && color.alpha() > 0;
}

QTextCursor selecting(QTextDocument& document, CodeUnitRange range) {
    QTextCursor cursor(&document);
    cursor.setPosition(static_cast<int>(range.from));
    cursor.setPosition(static_cast<int>(range.to), QTextCursor::KeepAnchor);
    return cursor;
}

} // namespace

TranscriptTextDocument::TranscriptTextDocument(QObject* parent) : QObject(parent) {}

void TranscriptTextDocument::setTextDocument(QQuickTextDocument* document) {
    if (document == m_textDocument)
        return;
    m_textDocument = document;
    Q_EMIT textDocumentChanged();
    rebuild();
}

void TranscriptTextDocument::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    m_boundaries = transcriptDocumentBoundaries(m_text);
    // The links and marks are placed on the characters of the text they
    // came with.
    placeLinks();
    placeMarks();
    Q_EMIT textChanged();
    rebuild();
}

void TranscriptTextDocument::setLinks(const QVariantList& links) {
    if (links == m_linkList)
        return;
    m_linkList = links;
    placeLinks();
    Q_EMIT linksChanged();
}

void TranscriptTextDocument::setSearchMarks(const QVariantList& marks) {
    if (marks == m_markList)
        return;
    m_markList = marks;
    placeMarks();
    Q_EMIT searchMarksChanged();
    repaint(Changed::marks);
}

void TranscriptTextDocument::setCurrentSearchMarks(const QVariantList& marks) {
    if (marks == m_currentMarkList)
        return;
    m_currentMarkList = marks;
    placeMarks();
    Q_EMIT searchMarksChanged();
    repaint(Changed::marks);
}

void TranscriptTextDocument::setCurrentSearchMarkColor(const QColor& color) {
    if (color == m_currentMarkColor)
        return;
    m_currentMarkColor = color;
    Q_EMIT searchMarksChanged();
    repaint(Changed::marks);
}

void TranscriptTextDocument::setSearchMarkTextColor(const QColor& color) {
    if (color == m_markTextColor)
        return;
    m_markTextColor = color;
    Q_EMIT searchMarksChanged();
    repaint(Changed::marks);
}

// Clamped to the text as the band is; none when nothing of it is left.
std::optional<CodeUnitRange> TranscriptTextDocument::documentRange(const QVariant& range) const {
    const QVariantMap entry = range.toMap();
    return playbackRangeInCodeUnits(m_boundaries, {entry.value(QStringLiteral("start")).toLongLong(),
                                                   entry.value(QStringLiteral("end")).toLongLong()});
}

std::optional<CodeUnitRange> TranscriptTextDocument::bandRange() const {
    return playbackRangeInCodeUnits(m_boundaries, {m_playbackStart, m_playbackEnd});
}

void TranscriptTextDocument::placeLinks() {
    m_links.clear();
    for (const QVariant& entry : std::as_const(m_linkList)) {
        const std::optional<CodeUnitRange> range = documentRange(entry);
        const QString address = entry.toMap().value(QStringLiteral("address")).toString();
        if (range && !address.isEmpty())
            m_links.append({*range, address});
    }
}

// Where links overlap, the one given later wins.
QString TranscriptTextDocument::linkAtPosition(int position) const {
    for (auto link = m_links.crbegin(); link != m_links.crend(); ++link) {
        if (link->range.from <= position && position < link->range.to)
            return link->address;
    }
    return {};
}

QString TranscriptTextDocument::linkAt(const QPointF& point) const {
    QTextDocument* doc = document();
    if (!doc || m_links.isEmpty())
        return {};
    const int position = doc->documentLayout()->hitTest(point, Qt::ExactHit);
    return position < 0 ? QString() : linkAtPosition(position);
}

void TranscriptTextDocument::placeMarks() {
    const auto place = [this](const QVariantList& entries, QList<CodeUnitRange>& ranges) {
        ranges.clear();
        for (const QVariant& entry : entries) {
            if (const std::optional<CodeUnitRange> range = documentRange(entry))
                ranges.append(*range);
        }
    };
    place(m_markList, m_marks);
    place(m_currentMarkList, m_currentMarks);
}

void TranscriptTextDocument::setPlaybackStart(int start) {
    setPlaybackRange(start, m_boundEnd);
}

void TranscriptTextDocument::setPlaybackEnd(int end) {
    setPlaybackRange(m_boundStart, end);
}

QVariantMap TranscriptTextDocument::playbackRange() const {
    return {{QStringLiteral("start"), m_playbackStart}, {QStringLiteral("end"), m_playbackEnd}};
}

void TranscriptTextDocument::setPlaybackRange(const QVariantMap& range) {
    setPlaybackRange(range.value(QStringLiteral("start")).toInt(), range.value(QStringLiteral("end")).toInt());
}

void TranscriptTextDocument::setPlaybackRange(int start, int end) {
    m_boundStart = start;
    m_boundEnd = end;
    if (!m_rangeFeed)
        applyPlaybackRange(start, end);
}

void TranscriptTextDocument::setPlaybackRangeFeed(QObject* feed) {
    auto* rangeFeed = qobject_cast<PlaybackRangeFeed*>(feed);
    if (rangeFeed == m_rangeFeed)
        return;
    if (m_rangeFeed)
        disconnect(m_rangeFeed, nullptr, this, nullptr);
    m_rangeFeed = rangeFeed;
    Q_EMIT playbackRangeFeedChanged();
    if (!rangeFeed) {
        applyPlaybackRange(m_boundStart, m_boundEnd);
        return;
    }
    const auto follow = [this, rangeFeed] {
        const CharacterRange range = rangeFeed->range();
        applyPlaybackRange(int(range.start), int(range.end));
    };
    connect(rangeFeed, &PlaybackRangeFeed::rangeChanged, this, follow);
    follow();
}

void TranscriptTextDocument::applyPlaybackRange(int start, int end) {
    if (start == m_playbackStart && end == m_playbackEnd)
        return;
    m_playbackStart = start;
    m_playbackEnd = end;
    Q_EMIT playbackRangeChanged();
    repaint(Changed::band);
}

void TranscriptTextDocument::setLineGap(double gap) {
    if (gap == m_lineGap)
        return;
    m_lineGap = gap;
    Q_EMIT lineGapChanged();
    applyLineGap();
}

void TranscriptTextDocument::setTextColor(const QColor& color) {
    if (color == m_textColor)
        return;
    m_textColor = color;
    Q_EMIT textColorChanged();
    repaint(Changed::band);
}

void TranscriptTextDocument::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    repaint(Changed::bandAndMarks);
}

void TranscriptTextDocument::componentComplete() {
    m_complete = true;
    rebuild();
}

QTextDocument* TranscriptTextDocument::document() const {
    return m_complete && m_textDocument ? m_textDocument->textDocument() : nullptr;
}

void TranscriptTextDocument::rebuild() {
    QTextDocument* doc = document();
    if (!doc)
        return;
    // Marking is formatting, not editing: nothing to undo. The text, its gap,
    // its marks and the band reach the layout as one change, not one per
    // mark.
    doc->setUndoRedoEnabled(false);
    QTextCursor block(doc);
    block.beginEditBlock();
    doc->setPlainText(m_text);
    applyLineGap();
    paint(*doc, {0, doc->characterCount() - 1});
    block.endEditBlock();
}

void TranscriptTextDocument::applyLineGap() {
    QTextDocument* doc = document();
    if (!doc)
        return;
    applyDocumentLineGap(*doc, m_lineGap);
}

void TranscriptTextDocument::repaint(Changed changed) {
    QTextDocument* doc = document();
    if (!doc)
        return;
    // Where the document changes: what was painted there and what is to be.
    std::optional<CodeUnitRange> span;
    if (changed != Changed::marks)
        span = covering(covering(span, m_paintedBand), bandRange());
    if (changed != Changed::band) {
        span = covering(covering(span, m_paintedMarks), m_marks);
        span = covering(covering(span, m_paintedCurrentMarks), m_currentMarks);
    }
    if (!span)
        return;
    // One change for the layout however many marks are set again.
    QTextCursor block(doc);
    block.beginEditBlock();
    paint(*doc, *span);
    block.endEditBlock();
}

// The text is plain, so the span has no format of its own to keep: it is
// cleared and takes the marks that lie in it again, then the band, which is
// always painted whole so that its colour comes from its first run (a mark
// sets none of its own). A mark's own text colour goes on last, over the
// band's.
void TranscriptTextDocument::paint(QTextDocument& document, CodeUnitRange span) {
    const std::optional<CodeUnitRange> band = bandRange();
    span = covering(span, band).value_or(span);
    span = {std::clamp<qsizetype>(span.from, 0, document.characterCount() - 1),
            std::clamp<qsizetype>(span.to, 0, document.characterCount() - 1)};
    selecting(document, span).setCharFormat(QTextCharFormat());
    const auto inSpan = [span](const QList<CodeUnitRange>& ranges) {
        QList<DocumentRange> parts;
        for (const CodeUnitRange& mark : ranges) {
            const CodeUnitRange part = clipped(mark, span);
            if (!part.isEmpty())
                parts.append({static_cast<int>(part.from), static_cast<int>(part.to)});
        }
        return parts;
    };
    const QList<DocumentRange> marks = inSpan(m_marks);
    const QList<DocumentRange> currentMarks = inSpan(m_currentMarks);
    markSearchHighlights(document, marks, searchHighlightColor(m_dark));
    markSearchHighlights(document, currentMarks,
                         isSet(m_currentMarkColor) ? m_currentMarkColor : searchHighlightColor(m_dark));
    markPlaybackBand(document, band, m_textColor, m_dark);
    if (isSet(m_markTextColor)) {
        QTextCharFormat text;
        text.setForeground(m_markTextColor);
        for (const DocumentRange& mark : marks + currentMarks) {
            QTextCursor cursor = selecting(document, {mark.from, mark.to});
            cursor.mergeCharFormat(text);
        }
    }
    m_paintedBand = band;
    m_paintedMarks = m_marks;
    m_paintedCurrentMarks = m_currentMarks;
}
