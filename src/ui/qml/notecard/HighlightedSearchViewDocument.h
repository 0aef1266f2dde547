#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

// Fills the document of a read-only TextEdit with a note's text, always as
// plain text spaced as the card's transcript is, and puts the search
// highlight behind every match of the search text. Declared inside the
// TextEdit and handed its textDocument. GUI thread.
class HighlightedSearchViewDocument : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(double lineGap READ lineGap WRITE setLineGap NOTIFY lineGapChanged)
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

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void textDocumentChanged();
    void textChanged();
    void searchTextChanged();
    void darkChanged();
    void lineGapChanged();

private:
    QTextDocument* document() const;
    void rebuild();

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_text;
    QString m_searchText;
    bool m_dark = false;
    double m_lineGap = 0;
    bool m_complete = false;
};
