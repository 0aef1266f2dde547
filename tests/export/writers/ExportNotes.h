#pragma once

#include "library/projection/DiarizationManagerAlignedSegment.h"
#include "library/record/Message.h"
#include "library/record/SpeakerTurn.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// Notes and speaker pieces as the export writers' tests need them.

inline std::shared_ptr<Message> exportNote(MessageSourceType type = MessageSourceType::recorded,
                                           const std::optional<QString>& title = QStringLiteral("Weekly sync")) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("2026-12-30 10:00"), 1'798'624'800.0,
                                          type, std::nullopt);
    note->setTitle(title);
    return note;
}

inline SpeakerTurn exportTurn(const QString& speaker, double start, double end) {
    return SpeakerTurn{QUuid::createUuid(), speaker, start, end};
}

inline DiarizationManagerAlignedSegment exportBlock(qint64 id, const std::optional<QString>& speaker,
                                                    const QString& text, double start, double end) {
    return DiarizationManagerAlignedSegment{id, speaker, speaker, QStringLiteral("k%1").arg(id), text, start, end};
}
