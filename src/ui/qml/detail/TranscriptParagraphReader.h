#pragma once

#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What one paragraph view reads of its paragraph: whether it is a meeting
// paragraph and its lines, its time labels and its texts. Read again when
// the paragraph or the search changes. GUI thread.
class TranscriptParagraphReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TranscriptParagraph paragraph READ paragraph WRITE setParagraph NOTIFY paragraphChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The paragraph's text has lines of the meeting form: the meeting
    // layout draws them.
    Q_PROPERTY(bool isMeeting READ isMeeting NOTIFY linesChanged)
    // Per line: speaker, text, isMe, showsSpeaker, topPadding, isSilence
    // and searchMarks ({start, end} in the line's characters).
    Q_PROPERTY(QVariantList meetingLines READ meetingLines NOTIFY linesChanged)
    Q_PROPERTY(QString timestampLabel READ timestampLabel NOTIFY paragraphChanged)
    Q_PROPERTY(QString clockLabel READ clockLabel NOTIFY paragraphChanged)
    Q_PROPERTY(QString timestampAccessibleName READ timestampAccessibleName NOTIFY paragraphChanged)
    Q_PROPERTY(QString clockAccessibleName READ clockAccessibleName NOTIFY paragraphChanged)
    Q_PROPERTY(QString playFromTimestampText READ playFromTimestampText CONSTANT)
    Q_PROPERTY(QString editText READ editText CONSTANT)
    Q_PROPERTY(QString saveText READ saveText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
public:
    explicit TranscriptParagraphReader(QObject* parent = nullptr);

    TranscriptParagraph paragraph() const { return m_paragraph; }
    void setParagraph(const TranscriptParagraph& paragraph);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& searchText);

    bool isMeeting() const { return !m_meetingLines.isEmpty(); }
    QVariantList meetingLines() const { return m_meetingLines; }
    QString timestampLabel() const;
    QString clockLabel() const;
    QString timestampAccessibleName() const;
    QString clockAccessibleName() const;
    QString playFromTimestampText() const;
    QString editText() const;
    QString saveText() const;
    QString cancelText() const;

Q_SIGNALS:
    void paragraphChanged();
    void searchTextChanged();
    void linesChanged();

private:
    void readLines();

    TranscriptParagraph m_paragraph;
    QString m_searchText;
    QVariantList m_meetingLines;
};
