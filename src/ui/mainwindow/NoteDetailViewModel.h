/*
 * Declares a read-only view of one shared note: setNote swaps it, the getters read it, and
 * noteChanged covers every property but the constant back title.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Message;

// The detail page of one note as it stands until the full transcript page
// exists: its title, time and text, read only. GUI thread.
class NoteDetailViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the main window")
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY noteChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY noteChanged)
    Q_PROPERTY(QString timestamp READ timestamp NOTIFY noteChanged)
    Q_PROPERTY(QString text READ text NOTIFY noteChanged)
    Q_PROPERTY(bool startsSpeakerIdentification READ startsSpeakerIdentification NOTIFY noteChanged)
    Q_PROPERTY(QString backTitle READ backTitle CONSTANT)
public:
    using QObject::QObject;

    // Null clears the page, so the texts read empty. The same note with the same flag is ignored;
    // otherwise one signal covers both changes.
    void setNote(std::shared_ptr<Message> note, bool startsSpeakerIdentification);
    const std::shared_ptr<Message>& note() const { return m_note; }

    bool hasNote() const { return m_note != nullptr; }
    QString heading() const;
    QString timestamp() const;
    QString text() const;
    bool startsSpeakerIdentification() const { return m_startsSpeakerIdentification; }
    static QString backTitle();

Q_SIGNALS:
    void noteChanged();

private:
    // Shared ownership keeps the shown note alive even when its other owners let go.
    std::shared_ptr<Message> m_note;
    // Kept so that setNote can cut the link to the previous note.
    QMetaObject::Connection m_fieldConnection;
    bool m_startsSpeakerIdentification = false;
};
