/*
 * Shows rendered Markdown in a text document and rewrites only the part that changed. The setters
 * store a value, signal it and call rebuild, which renders the text, has layOut bring the document
 * up to date and then remembers the rendering in m_shown for the next comparison. Nothing is laid
 * out until the component is complete and a document is set. Where m_shown cannot vouch for what
 * the document looks like, rebuild is asked for the whole text.
 */
#include "ui/qml/aichat/SimpleMarkdownTextDocument.h"

#include "ui/aichat/SimpleMarkdownText.h"

#include <QFontDatabase>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace {

// The generic family goes last, as the fallback when none of the system's fixed fonts can be used.
QStringList markdownMonospaceFamilies() {
    QStringList families = QFontDatabase::systemFont(QFontDatabase::FixedFont).families();
    families.append(u"monospace"_s);
    return families;
}

QTextCharFormat markdownRunFormat(const SimpleMarkdownRun& run, const QColor& linkColor) {
    // The pixel size is a whole number of at least 1: 10.4 becomes 10, and 0.3 becomes 1 rather
    // than 0.
    QTextCharFormat format;
    // The design's points are the program's pixels, as for font.pixelSize.
    format.setProperty(QTextFormat::FontPixelSize, qMax(1, qRound(run.pointSize)));
    format.setFontWeight(run.weight);
    format.setFontItalic(run.italic);
    format.setFontStrikeOut(run.strikethrough);
    if (run.monospace) {
        // Looked up at the first monospace run and then kept for the life of the program.
        static const QStringList families = markdownMonospaceFamilies();
        format.setFontFamilies(families);
        format.setFontFixedPitch(true);
    }
    if (!run.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(run.link);
        format.setFontUnderline(true);
        // Without a valid colour the link keeps the document's text colour and is marked by its
        // underline alone.
        if (linkColor.isValid())
            format.setForeground(linkColor);
    }
    return format;
}

// Whether two runs look alike, wherever they lie.
bool markdownRunsLookAlike(const SimpleMarkdownRun& a, const SimpleMarkdownRun& b) {
    // The link colour is not part of a run, so a change of it goes unnoticed here; setLinkColor
    // therefore rebuilds the whole text.
    return a.pointSize == b.pointSize && a.weight == b.weight && a.monospace == b.monospace && a.italic == b.italic
        && a.strikethrough == b.strikethrough && a.link == b.link;
}

// The length of the start that two renderings share in characters and look.
int markdownSharedStart(const SimpleMarkdownRendering& a, const SimpleMarkdownRendering& b) {
    // Compares the characters first, then cuts the result back to where the looks part. If 5
    // characters agree but the second text turns bold at 3, the first pair of runs is alike up to
    // 3, the next pair differs, and 3 is returned.
    const QStringView left(a.text);
    const QStringView right(b.text);
    int shared = 0;
    const int most = int(qMin(left.size(), right.size()));
    while (shared < most && left.at(shared) == right.at(shared))
        ++shared;
    // Runs cover their text in order, so both walks meet every position.
    size_t i = 0;
    size_t j = 0;
    int at = 0;
    while (at < shared && i < a.runs.size() && j < b.runs.size()) {
        const SimpleMarkdownRun& ra = a.runs[i];
        const SimpleMarkdownRun& rb = b.runs[j];
        if (!markdownRunsLookAlike(ra, rb))
            return at;
        const int endA = ra.start + ra.length;
        const int endB = rb.start + rb.length;
        // Moves to the nearer end, so at least one of the walks advances each time and runs
        // divided differently can still match.
        at = qMin(endA, endB);
        if (endA == at)
            ++i;
        if (endB == at)
            ++j;
    }
    // The last runs compared may reach past the shared characters.
    return qMin(at, shared);
}

} // namespace

int SimpleMarkdownTextDocument::layOut(QTextDocument* doc, const SimpleMarkdownRendering& shown,
                                       const SimpleMarkdownRendering& next, const QColor& linkColor) {
    // Showing a reply is not an edit: nothing to undo.
    doc->setUndoRedoEnabled(false);
    // The document is this view's alone; one of another length was laid out
    // by someone else.
    const bool showsShown = doc->characterCount() - 1 == shown.text.size();
    // characterCount includes the final paragraph separator, even in an empty document, hence the
    // one taken off above. On a mismatch nothing is kept and the whole text is written anew.
    const int kept = showsShown ? markdownSharedStart(shown, next) : 0;
    if (showsShown && kept == next.text.size() && kept == shown.text.size())
        return kept;
    QTextCursor cursor(doc);
    // Groups the removal and the insertions, so that the document handles them as one change.
    cursor.beginEditBlock();
    if (kept == 0) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        // Removing the text leaves the block's character format behind, which would otherwise
        // carry over from the old text.
        cursor.setBlockCharFormat(QTextCharFormat());
    } else {
        cursor.setPosition(kept);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    for (const SimpleMarkdownRun& run : next.runs) {
        const int end = run.start + run.length;
        if (end <= kept)
            continue;
        // A run that straddles the kept part is inserted from there on: with 5 kept, a run from 3
        // to 8 adds only its last 3 characters.
        const int from = qMax(run.start, kept);
        cursor.insertText(next.text.sliced(from, end - from), markdownRunFormat(run, linkColor));
    }
    cursor.endEditBlock();
    return kept;
}

SimpleMarkdownTextDocument::SimpleMarkdownTextDocument(QObject* parent) : QObject(parent) {}

void SimpleMarkdownTextDocument::setTextDocument(QQuickTextDocument* document) {
    if (document == m_textDocument)
        return;
    m_textDocument = document;
    Q_EMIT textDocumentChanged();
    // m_shown describes the previous document, so nothing can be kept in this one.
    rebuild(true);
}

void SimpleMarkdownTextDocument::setMarkdown(const QString& markdown) {
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    Q_EMIT markdownChanged();
    rebuild();
}

void SimpleMarkdownTextDocument::setFontPointSize(double size) {
    if (size == m_fontPointSize)
        return;
    m_fontPointSize = size;
    Q_EMIT fontPointSizeChanged();
    // The size is part of each run's look, so the comparison finds what has to be redrawn.
    rebuild();
}

void SimpleMarkdownTextDocument::setLinkColor(const QColor& color) {
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    Q_EMIT linkColorChanged();
    rebuild(true);
}

// Until now rebuild has returned at once, so properties set while the component is created cost
// one rendering together, not one each.
void SimpleMarkdownTextDocument::componentComplete() {
    m_complete = true;
    rebuild(true);
}

void SimpleMarkdownTextDocument::rebuild(bool whole) {
    QTextDocument* doc = m_complete && m_textDocument ? m_textDocument->textDocument() : nullptr;
    if (!doc)
        return;
    SimpleMarkdownRendering next = SimpleMarkdownText::render(m_markdown, m_fontPointSize, m_inlineCache);
    // Must come before m_shown is replaced, as it compares against what the document still holds.
    // An empty rendering makes it keep nothing.
    layOut(doc, whole ? SimpleMarkdownRendering() : m_shown, next, m_linkColor);
    m_shown = std::move(next);
    // A streamed piece that adds no link changes none.
    if (std::vector<SimpleMarkdownLink> links = simpleMarkdownLinks(m_shown); links != m_links) {
        m_links = std::move(links);
        Q_EMIT linksChanged();
    }
}

// The end is exclusive: a link at 4 of length 3 ends at 7.
QVariantList SimpleMarkdownTextDocument::links() const {
    QVariantList list;
    list.reserve(qsizetype(m_links.size()));
    for (const SimpleMarkdownLink& link : m_links)
        list.append(QVariantMap{{u"start"_s, link.start},
                                {u"end"_s, link.start + link.length},
                                {u"href"_s, link.href},
                                {u"text"_s, link.text}});
    return list;
}
