/*
 * Builds the notes, speaker turns and aligned pieces that the detail rule tests share. Turns and
 * pieces are tied together only by the speaker ids a test passes to both.
 */
#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/Message.h"
#include "library/record/SpeakerTurn.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// A finished note with the given text, as the library holds one.
inline std::shared_ptr<Message> detailNote(const QString& text,
                                           MessageSourceType source = MessageSourceType::recorded,
                                           const std::optional<QString>& originalFilename = std::nullopt) {
    // Date text and number are fixed, so notes built from equal arguments differ only in their
    // random id.
    auto note = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("2026-03-04 09:30"), 1.0e9, source,
                                          originalFilename);
    note->setText(text);
    note->setRawText(text);
    return note;
}

inline SpeakerTurn detailTurn(const QString& speaker, double start, double end) {
    return SpeakerTurn{QUuid::createUuid(), speaker, start, end};
}

// One aligned piece as the alignment answers it.
inline DiarizationManagerAlignedSegment detailPiece(qint64 id, const std::optional<QString>& speaker,
                                                    const QString& text, double start, double end) {
    DiarizationManagerAlignedSegment piece;
    piece.id = id;
    piece.speakerId = speaker;
    piece.originalSpeakerId = speaker;
    // The key comes from the id, so 2 gives "key-2"; pieces used together need different ids to
    // have different keys.
    piece.projectionKey = QStringLiteral("key-%1").arg(id);
    piece.text = text;
    piece.startTime = start;
    piece.endTime = end;
    return piece;
}
