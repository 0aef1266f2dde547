/*
 * Holds one note and reads its heading, time and text afresh on each call, with one signal telling
 * the page to read again.
 */
#include "ui/mainwindow/NoteDetailViewModel.h"

#include "ui/mainwindow/MainWindowTexts.h"

#include "core/LocalizedText.h"
#include "library/record/Message.h"

namespace {
constexpr LocalizedText kBack{"NoteDetail", "Back", "Back from a note's detail page"};
}

void NoteDetailViewModel::setNote(std::shared_ptr<Message> note, bool startsSpeakerIdentification) {
    if (note == m_note && startsSpeakerIdentification == m_startsSpeakerIdentification)
        return;
    // Must come before the note is replaced, or edits to the previous note would still emit
    // noteChanged. On the first call the connection is empty and this does nothing.
    disconnect(m_fieldConnection);
    m_note = std::move(note);
    m_startsSpeakerIdentification = startsSpeakerIdentification;
    if (m_note) {
        // Passes on edits of text and title only.
        m_fieldConnection = connect(m_note.get(), &Message::fieldChanged, this, [this](Message::Field field) {
            if (field == Message::Field::text || field == Message::Field::title)
                Q_EMIT noteChanged();
        });
    }
    Q_EMIT noteChanged();
}

QString NoteDetailViewModel::heading() const {
    return m_note ? noteHeading(*m_note) : QString();
}

QString NoteDetailViewModel::timestamp() const {
    return m_note ? m_note->timestamp() : QString();
}

QString NoteDetailViewModel::text() const {
    return m_note ? m_note->text() : QString();
}

QString NoteDetailViewModel::backTitle() {
    return kBack.text();
}
