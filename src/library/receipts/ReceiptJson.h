#pragma once

#include "core/StoredJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// Strict field readers shared by the receipts. A receipt is part of a note's
// stored row, and a receipt that cannot be read makes the whole row
// unreadable, so every reader here throws StoredJsonError for a missing
// required value or a value of the wrong type or range.
namespace ReceiptJson {

bool requireBool(const QJsonObject& object, QStringView key);
qint64 requireInt64(const QJsonObject& object, QStringView key);
quint64 requireUInt64(const QJsonObject& object, QStringView key);
qint32 requireInt32(const QJsonObject& object, QStringView key);
std::optional<qint32> readInt32(const QJsonObject& object, QStringView key);
float requireFloat(const QJsonObject& object, QStringView key);
QJsonObject requireObject(const QJsonObject& object, QStringView key);
QJsonArray requireArray(const QJsonObject& object, QStringView key);

template <typename Enum, typename FromRaw>
Enum requireEnum(const QJsonObject& object, QStringView key, FromRaw fromRaw) {
    const std::optional<Enum> value = StoredJson::readEnum<Enum>(object, key, fromRaw);
    if (!value)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return *value;
}

// Raw texts of an enumeration listed in declaration order; decoding takes
// only an exact match.
template <typename Enum, std::size_t N>
QString rawTextOf(const std::array<QStringView, N>& rawTexts, Enum value) {
    return rawTexts[static_cast<std::size_t>(value)].toString();
}
template <typename Enum, std::size_t N>
std::optional<Enum> enumFromRawText(const std::array<QStringView, N>& rawTexts, QStringView raw) {
    for (std::size_t i = 0; i < N; ++i) {
        if (rawTexts[i] == raw)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// Single-precision values are written in their shortest decimal form, so a
// stored 0.6 stays 0.6 rather than becoming 0.6000000238418579.
void putFloat(QJsonObject& object, QStringView key, float value);

} // namespace ReceiptJson
