#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstddef>
#include <optional>

class Clock;

// One turn of a note's chat with the local language model.
struct AIMessage {
    enum class Role { user, assistant };

    QUuid id;
    Role role = Role::user;
    QString content;
    // Seconds since 1970.
    double createdAt = 0;

    bool operator==(const AIMessage&) const = default;

    QJsonObject toJson() const;
    // Rows written without "id" or "createdAt" still load: the turn gets a
    // fresh id and the current time. "role" and "content" are required, and a
    // present key of the wrong type fails; throws StoredJsonError.
    static AIMessage fromJson(const QJsonObject& object, const Clock& clock);
};

// "user", "assistant".
QString aiMessageRoleRawText(AIMessage::Role role);
std::optional<AIMessage::Role> aiMessageRoleFromRaw(QStringView raw);

std::size_t qHash(const AIMessage& message, std::size_t seed = 0) noexcept;
