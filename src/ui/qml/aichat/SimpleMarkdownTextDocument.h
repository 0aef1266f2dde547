#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/aichat/SimpleMarkdownText.h"

class QTextDocument;

// Lays a reply's rendered Markdown into the document of a read-only
// TextEdit, run by run through character formats: the document never reads
// HTML or Markdown itself, so markup in a reply stays text and nothing it
// names is loaded. Declared inside the TextEdit and handed its
// textDocument. A new text is laid in from the first character whose text
// or look changed, so a streamed reply, which only grows at its end, costs
// the layout of its last lines rather than of the whole reply. Sizes are
// the design's points, which the program draws as pixels, so a reply reads
// at the size of the texts around it. GUI thread.
class SimpleMarkdownTextDocument : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    // The size of paragraphs and list items; headings and code keep theirs.
    Q_PROPERTY(double fontPointSize READ fontPointSize WRITE setFontPointSize NOTIFY fontPointSizeChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    // The shown links in reading order, each a map of "start" and "end" (in
    // the document's characters), "href" and "text": the view gives each one
    // a place in the Tab order and a link for the screen reader.
    Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)
public:
    explicit SimpleMarkdownTextDocument(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString& markdown);
    double fontPointSize() const { return m_fontPointSize; }
    void setFontPointSize(double size);
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor& color);
    QVariantList links() const;

    // Turns a document that shows `shown` into one that shows `next`,
    // keeping the characters both share from the start with the same look.
    // Returns where the kept part ends. A document whose text is not
    // `shown` is laid out anew.
    static int layOut(QTextDocument* document, const SimpleMarkdownRendering& shown,
                      const SimpleMarkdownRendering& next, const QColor& linkColor);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void textDocumentChanged();
    void markdownChanged();
    void fontPointSizeChanged();
    void linkColorChanged();
    void linksChanged();

private:
    // Lays the current text in; `whole` drops what is shown first, for a
    // change that no run records (the link colour, a new document).
    void rebuild(bool whole = false);

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_markdown;
    double m_fontPointSize = 13;
    QColor m_linkColor;
    // What the document shows now.
    SimpleMarkdownRendering m_shown;
    std::vector<SimpleMarkdownLink> m_links;
    MarkdownInlineCache m_inlineCache;
    bool m_complete = false;
};
