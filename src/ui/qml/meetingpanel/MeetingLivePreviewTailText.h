#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Fills the document of a read-only TextEdit with an open tail line as two
// runs of plain text, the firm words in one colour and the provisional words
// after them in another (a space between when both are there), with a gap
// between the lines. Plain text throughout: nothing a recogniser wrote is
// ever read as markup. Declared inside the TextEdit and handed its
// textDocument. GUI thread.
class MeetingLivePreviewTailText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY changed)
    Q_PROPERTY(QString ink READ ink WRITE setInk NOTIFY changed)
    Q_PROPERTY(QString gray READ gray WRITE setGray NOTIFY changed)
    Q_PROPERTY(QColor inkColor READ inkColor WRITE setInkColor NOTIFY changed)
    Q_PROPERTY(QColor grayColor READ grayColor WRITE setGrayColor NOTIFY changed)
    Q_PROPERTY(double lineGap READ lineGap WRITE setLineGap NOTIFY changed)
    // The text as it reads: ink, a space, gray.
    Q_PROPERTY(QString plainText READ plainText NOTIFY changed)
public:
    explicit MeetingLivePreviewTailText(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    QString ink() const { return m_ink; }
    void setInk(const QString& ink);
    QString gray() const { return m_gray; }
    void setGray(const QString& gray);
    QColor inkColor() const { return m_inkColor; }
    void setInkColor(const QColor& color);
    QColor grayColor() const { return m_grayColor; }
    void setGrayColor(const QColor& color);
    double lineGap() const { return m_lineGap; }
    void setLineGap(double gap);
    QString plainText() const;

Q_SIGNALS:
    void changed();

private:
    void fill();

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_ink;
    QString m_gray;
    QColor m_inkColor;
    QColor m_grayColor;
    double m_lineGap = 0;
};
