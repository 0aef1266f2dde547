#include "ui/qml/aichat/SimpleMarkdownTextDocument.h"

#include "ui/aichat/SimpleMarkdownText.h"

#include <QFontDatabase>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList markdownMonospaceFamilies() {
    QStringList families = QFontDatabase::systemFont(QFontDatabase::FixedFont).families();
    families.append(u"monospace"_s);
    return families;
}

QTextCharFormat markdownRunFormat(const SimpleMarkdownRun& run, const QColor& linkColor) {
    QTextCharFormat format;
    format.setFontPointSize(run.pointSize);
    format.setFontWeight(run.weight);
    format.setFontItalic(run.italic);
    format.setFontStrikeOut(run.strikethrough);
    if (run.monospace) {
        static const QStringList families = markdownMonospaceFamilies();
        format.setFontFamilies(families);
        format.setFontFixedPitch(true);
    }
    if (!run.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(run.link);
        format.setFontUnderline(true);
        if (linkColor.isValid())
            format.setForeground(linkColor);
    }
    return format;
}

} // namespace

SimpleMarkdownTextDocument::SimpleMarkdownTextDocument(QObject* parent) : QObject(parent) {}

void SimpleMarkdownTextDocument::setTextDocument(QQuickTextDocument* document) {
    if (document == m_textDocument)
        return;
    m_textDocument = document;
    Q_EMIT textDocumentChanged();
    rebuild();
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
    rebuild();
}

void SimpleMarkdownTextDocument::setLinkColor(const QColor& color) {
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    Q_EMIT linkColorChanged();
    rebuild();
}

void SimpleMarkdownTextDocument::componentComplete() {
    m_complete = true;
    rebuild();
}

void SimpleMarkdownTextDocument::rebuild() {
    QTextDocument* doc = m_complete && m_textDocument ? m_textDocument->textDocument() : nullptr;
    if (!doc)
        return;
    const SimpleMarkdownRendering rendering = SimpleMarkdownText::render(m_markdown, m_fontPointSize);
    // Showing a reply is not an edit: nothing to undo.
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockCharFormat(QTextCharFormat());
    for (const SimpleMarkdownRun& run : rendering.runs)
        cursor.insertText(rendering.text.sliced(run.start, run.length), markdownRunFormat(run, m_linkColor));
    cursor.endEditBlock();
}
