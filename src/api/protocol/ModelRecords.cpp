#include "api/protocol/ModelRecords.h"

#include "core/StoredJson.h"

#include <QJsonArray>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

bool requireModelBool(const QJsonObject& object, QStringView key) {
    const std::optional<bool> value = StoredJson::readBool(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

// Reads an object record field by field; none when the value is no object
// or a field does not read.
template <typename Record, typename Read>
std::optional<Record> readModelRecord(const QJsonValue& value, Read read) {
    if (!value.isObject())
        return std::nullopt;
    try {
        return read(value.toObject());
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}

template <typename Item>
QJsonArray writeModelRecords(const QList<Item>& items) {
    QJsonArray array;
    for (const Item& item : items)
        array.append(item.toJson());
    return array;
}

// A required array whose every element reads as the record.
template <typename Item>
QList<Item> requireModelRecords(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonArray> array = StoredJson::readArray(object, key);
    if (!array)
        throw StoredJsonError(key.toString(), u"missing"_s);
    QList<Item> items;
    items.reserve(array->size());
    for (const QJsonValue& element : *array) {
        std::optional<Item> item = Item::fromJson(element);
        if (!item)
            throw StoredJsonError(key.toString(), u"unreadable element"_s);
        items.append(std::move(*item));
    }
    return items;
}

} // namespace

QJsonObject APIOKResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"ok", ok);
    return object;
}

std::optional<APIOKResult> APIOKResult::fromJson(const QJsonValue& value) {
    return readModelRecord<APIOKResult>(value, [](const QJsonObject& o) { return APIOKResult{requireModelBool(o, u"ok")}; });
}

QJsonObject ModelInfo::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"name", name);
    StoredJson::put(object, u"installed", installed);
    StoredJson::put(object, u"active", active);
    return object;
}

std::optional<ModelInfo> ModelInfo::fromJson(const QJsonValue& value) {
    return readModelRecord<ModelInfo>(value, [](const QJsonObject& o) {
        return ModelInfo{StoredJson::requireString(o, u"id"), StoredJson::requireString(o, u"name"),
                         requireModelBool(o, u"installed"), requireModelBool(o, u"active")};
    });
}

QJsonObject ModelsListResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"models", writeModelRecords(models));
    return object;
}

std::optional<ModelsListResult> ModelsListResult::fromJson(const QJsonValue& value) {
    return readModelRecord<ModelsListResult>(
        value, [](const QJsonObject& o) { return ModelsListResult{requireModelRecords<ModelInfo>(o, u"models")}; });
}

QJsonObject ModelsSelectParams::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    return object;
}

std::optional<ModelsSelectParams> ModelsSelectParams::fromJson(const QJsonValue& value) {
    return readModelRecord<ModelsSelectParams>(
        value, [](const QJsonObject& o) { return ModelsSelectParams{StoredJson::requireString(o, u"id")}; });
}

QJsonObject LanguageInfo::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"code", code);
    StoredJson::put(object, u"name", name);
    StoredJson::put(object, u"active", active);
    return object;
}

std::optional<LanguageInfo> LanguageInfo::fromJson(const QJsonValue& value) {
    return readModelRecord<LanguageInfo>(value, [](const QJsonObject& o) {
        return LanguageInfo{StoredJson::requireString(o, u"code"), StoredJson::requireString(o, u"name"),
                            requireModelBool(o, u"active")};
    });
}

QJsonObject LanguagesListResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"items", writeModelRecords(items));
    return object;
}

std::optional<LanguagesListResult> LanguagesListResult::fromJson(const QJsonValue& value) {
    return readModelRecord<LanguagesListResult>(
        value, [](const QJsonObject& o) { return LanguagesListResult{requireModelRecords<LanguageInfo>(o, u"items")}; });
}

QJsonObject LanguageSelectParams::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"code", code);
    return object;
}

std::optional<LanguageSelectParams> LanguageSelectParams::fromJson(const QJsonValue& value) {
    return readModelRecord<LanguageSelectParams>(
        value, [](const QJsonObject& o) { return LanguageSelectParams{StoredJson::requireString(o, u"code")}; });
}

QJsonObject TranscribeParams::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"path", path);
    return object;
}

std::optional<TranscribeParams> TranscribeParams::fromJson(const QJsonValue& value) {
    return readModelRecord<TranscribeParams>(
        value, [](const QJsonObject& o) { return TranscribeParams{StoredJson::requireString(o, u"path")}; });
}

QJsonObject TranscribeResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"messageId", messageId);
    StoredJson::put(object, u"title", title);
    StoredJson::put(object, u"text", text);
    StoredJson::putOptional(object, u"durationSec", durationSec);
    StoredJson::put(object, u"elapsedSec", elapsedSec);
    if (route)
        StoredJson::put(object, u"route", route->toJson());
    return object;
}

std::optional<TranscribeResult> TranscribeResult::fromJson(const QJsonValue& value) {
    return readModelRecord<TranscribeResult>(value, [](const QJsonObject& o) {
        TranscribeResult result;
        result.messageId = StoredJson::requireString(o, u"messageId");
        result.title = StoredJson::requireString(o, u"title");
        result.text = StoredJson::requireString(o, u"text");
        result.durationSec = StoredJson::readDouble(o, u"durationSec");
        result.elapsedSec = StoredJson::requireDouble(o, u"elapsedSec");
        if (const std::optional<QJsonObject> route = StoredJson::readObject(o, u"route")) {
            result.route = ASRRouteInfo::fromJson(*route);
            if (!result.route)
                throw StoredJsonError(u"route"_s, u"unreadable"_s);
        }
        return result;
    });
}
