#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Fills the document of a read-only TextEdit with the live text: the settled
// words in one colour, the changing tail in another, every line the same
// fixed height. Always as plain text, so nothing dictated ("<img src=…>") is
// ever read as markup. GUI thread.
class LiveTextDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY changed)
    Q_PROPERTY(QString confirmed READ confirmed WRITE setConfirmed NOTIFY changed)
    // The separator and the changing words.
    Q_PROPERTY(QString tail READ tail WRITE setTail NOTIFY changed)
    Q_PROPERTY(QColor confirmedColor READ confirmedColor WRITE setConfirmedColor NOTIFY changed)
    Q_PROPERTY(QColor tailColor READ tailColor WRITE setTailColor NOTIFY changed)
    // The height of every line, spacing included.
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY changed)
public:
    explicit LiveTextDocument(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    QString confirmed() const { return m_confirmed; }
    void setConfirmed(const QString& text);
    QString tail() const { return m_tail; }
    void setTail(const QString& text);
    QColor confirmedColor() const { return m_confirmedColor; }
    void setConfirmedColor(const QColor& color);
    QColor tailColor() const { return m_tailColor; }
    void setTailColor(const QColor& color);
    double lineHeight() const { return m_lineHeight; }
    void setLineHeight(double height);

Q_SIGNALS:
    void changed();

private:
    template <typename T>
    void assign(T& field, const T& value);
    void fill();

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_confirmed;
    QString m_tail;
    QColor m_confirmedColor;
    QColor m_tailColor;
    double m_lineHeight = 0;
};
