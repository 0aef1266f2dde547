#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

// Lays a reply's rendered Markdown into the document of a read-only
// TextEdit, run by run through character formats: the document never reads
// HTML or Markdown itself, so markup in a reply stays text and nothing it
// names is loaded. Declared inside the TextEdit and handed its
// textDocument. GUI thread.
class SimpleMarkdownTextDocument : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    // The size of paragraphs and list items; headings and code keep theirs.
    Q_PROPERTY(double fontPointSize READ fontPointSize WRITE setFontPointSize NOTIFY fontPointSizeChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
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

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void textDocumentChanged();
    void markdownChanged();
    void fontPointSizeChanged();
    void linkColorChanged();

private:
    void rebuild();

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_markdown;
    double m_fontPointSize = 13;
    QColor m_linkColor;
    bool m_complete = false;
};
