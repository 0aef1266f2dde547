#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

// Keeps a gap between the lines of an editable TextEdit, which Qt 6.4's
// TextEdit has no property for: every block of its document carries the gap
// as its line distance. Typed and pasted blocks inherit it from the block
// they split; a text set from outside replaces the blocks, so those get it
// again. Declared inside the TextEdit and handed its textDocument. GUI thread.
class EditorLineSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(double lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
public:
    explicit EditorLineSpacing(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double spacing);

Q_SIGNALS:
    void textDocumentChanged();
    void lineSpacingChanged();

private:
    QTextDocument* document() const;
    void apply();

    QPointer<QQuickTextDocument> m_textDocument;
    QMetaObject::Connection m_contents;
    double m_lineSpacing = 0;
};
