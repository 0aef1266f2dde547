/*
 * Converts a chat turn to JSON and back and hashes it, filling in an ID and a time for rows that
 * lack them.
 */
#include "library/record/AIMessage.h"

#include "core/Clock.h"
#include "core/RawText.h"
#include "core/StoredJson.h"

using namespace Qt::Literals::StringLiterals;

QString aiMessageRoleRawText(AIMessage::Role role) {
    // There is no default case, so a compiler can warn when a new role is not handled.
    switch (role) {
    case AIMessage::Role::user: return u"user"_s;
    case AIMessage::Role::assistant: return u"assistant"_s;
    }
    return {};
}

std::optional<AIMessage::Role> aiMessageRoleFromRaw(QStringView raw) {
    // The candidates are listed by hand and matched through the writer's texts, so a new role has
    // to be added here too or it will not load.
    return valueFromRawText<AIMessage::Role>({AIMessage::Role::user, AIMessage::Role::assistant},
                                             raw, aiMessageRoleRawText);
}

QJsonObject AIMessage::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"role", aiMessageRoleRawText(role));
    StoredJson::put(object, u"content", content);
    StoredJson::put(object, u"createdAt", createdAt);
    return object;
}

AIMessage AIMessage::fromJson(const QJsonObject& object, const Clock& clock) {
    AIMessage message;
    // A row without an ID gets a different one on each load until it is saved again.
    message.id = StoredJson::readUuid(object, u"id").value_or(QUuid::createUuid());
    const std::optional<Role> role = StoredJson::readEnum<Role>(object, u"role", aiMessageRoleFromRaw);
    if (!role)
        throw StoredJsonError(u"role"_s, u"missing"_s);
    message.role = *role;
    message.content = StoredJson::requireString(object, u"content");
    const std::optional<double> createdAt = StoredJson::readDouble(object, u"createdAt");
    // Presence decides, so a stored time of 0 is kept.
    message.createdAt = createdAt ? *createdAt : clock.nowSeconds();
    return message;
}

std::size_t qHash(const AIMessage& message, std::size_t seed) noexcept {
    // Covers the same four fields as operator==, so equal messages hash alike; each result seeds
    // the next.
    seed = qHash(message.id, seed);
    seed = qHash(aiMessageRoleRawText(message.role), seed);
    seed = qHash(message.content, seed);
    return qHash(message.createdAt, seed);
}
