#pragma once

#include "library/record/Message.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// A fresh note with a new id and fixed creation time, as the note tests need it.
inline std::unique_ptr<Message> makeNote(MessageSourceType source = MessageSourceType::recorded,
                                         std::optional<QString> originalFilename = std::nullopt) {
    return std::make_unique<Message>(QUuid::createUuid(), QStringLiteral("2026-01-02 03:04"), 1'700'000'000.0, source,
                                     originalFilename);
}
