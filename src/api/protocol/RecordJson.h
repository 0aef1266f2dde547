#pragma once

#include "core/StoredJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

// How every record of the local API reads and writes its nested records,
// lists and enumerations, over the stored-JSON rules: a record reads as none
// when its value is no object or one of its fields does not read; a list or
// a nested record that is present but does not read makes its record
// unreadable.
namespace RecordJson {

// Runs a record's field reads over a JSON object.
template <typename Record, typename Read>
std::optional<Record> readWhole(const QJsonValue& value, Read read) {
    if (!value.isObject())
        return std::nullopt;
    try {
        return read(value.toObject());
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}

// None when absent.
template <typename Record>
std::optional<Record> readNested(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonObject> nested = StoredJson::readObject(object, key);
    if (!nested)
        return std::nullopt;
    std::optional<Record> record = Record::fromJson(*nested);
    if (!record)
        throw StoredJsonError(key.toString(), QStringLiteral("unreadable record"));
    return record;
}

// None when absent; one element that does not read spoils the list.
template <typename Record>
std::optional<QList<Record>> readList(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonArray> array = StoredJson::readArray(object, key);
    if (!array)
        return std::nullopt;
    QList<Record> records;
    records.reserve(array->size());
    for (const QJsonValue& element : *array) {
        std::optional<Record> record = Record::fromJson(element);
        if (!record)
            throw StoredJsonError(key.toString(), QStringLiteral("unreadable element"));
        records.append(std::move(*record));
    }
    return records;
}

template <typename Record>
QList<Record> requireList(const QJsonObject& object, QStringView key) {
    std::optional<QList<Record>> records = readList<Record>(object, key);
    if (!records)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return std::move(*records);
}

template <typename Record>
QJsonArray writeList(const QList<Record>& records) {
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

template <typename Record>
void putList(QJsonObject& object, QStringView key, const std::optional<QList<Record>>& records) {
    if (records)
        StoredJson::put(object, key, writeList(*records));
}

template <typename Record>
void putNested(QJsonObject& object, QStringView key, const std::optional<Record>& record) {
    if (record)
        StoredJson::put(object, key, record->toJson());
}

inline bool requireBool(const QJsonObject& object, QStringView key) {
    const std::optional<bool> value = StoredJson::readBool(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return *value;
}

// An enumeration's wire texts as a table of pairs, matched exactly.
template <typename Enum, std::size_t N>
QString rawValueIn(const std::array<std::pair<Enum, QStringView>, N>& table, Enum value) {
    for (const auto& [known, raw] : table) {
        if (known == value)
            return raw.toString();
    }
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueIn(const std::array<std::pair<Enum, QStringView>, N>& table, QStringView raw) {
    for (const auto& [value, known] : table) {
        if (known == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace RecordJson
