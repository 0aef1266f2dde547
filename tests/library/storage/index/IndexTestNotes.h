#pragma once

#include "library/record/Message.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

// Notes as a save sees them: a text that reads as an ordinary transcript and
// an authoritative status, so no save settles anything on them.
inline std::shared_ptr<Message> makeNote(int n, const QString& text = {}) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("2026-01-02 03:04"),
                                          1'700'000'000.0 + n, MessageSourceType::recorded, std::nullopt);
    const QString body = text.isEmpty() ? QStringLiteral("note %1 with a path a/b").arg(n) : text;
    note->setText(body);
    note->setRawText(body);
    note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
    return note;
}

inline QList<std::shared_ptr<Message>> makeNotes(int count) {
    QList<std::shared_ptr<Message>> notes;
    notes.reserve(count);
    for (int n = 0; n < count; ++n)
        notes.append(makeNote(n));
    return notes;
}
