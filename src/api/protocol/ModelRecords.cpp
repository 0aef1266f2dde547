/*
 * Converts the model, language and transcription records to JSON objects and back. Each writer
 * puts its fields under fixed keys, and the matching reader asks for the same keys, so a key
 * changed on one side must change on the other. The readers run inside RecordJson::readWhole,
 * which turns an error thrown by a field read into none for the whole record. The order of the
 * writes does not show in the output, since QJsonObject keeps its keys sorted.
 */
#include "api/protocol/ModelRecords.h"

#include "api/protocol/RecordJson.h"
#include "core/StoredJson.h"

#include <QJsonArray>

#include <utility>

using namespace Qt::Literals::StringLiterals;

QJsonObject APIOKResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"ok", ok);
    return object;
}

std::optional<APIOKResult> APIOKResult::fromJson(const QJsonValue& value) {
    // A record with "ok" set to false reads well and is not the same as none, which means the key
    // was absent or the value unreadable.
    return RecordJson::readWhole<APIOKResult>(value, [](const QJsonObject& o) { return APIOKResult{RecordJson::requireBool(o, u"ok")}; });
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
    return RecordJson::readWhole<ModelInfo>(value, [](const QJsonObject& o) {
        // The braces fill the members by position, so these reads must follow the order of the
        // struct's declaration. Both texts and both flags have the same type: swapping two of them
        // would still compile and silently exchange their values.
        return ModelInfo{StoredJson::requireString(o, u"id"), StoredJson::requireString(o, u"name"),
                         RecordJson::requireBool(o, u"installed"), RecordJson::requireBool(o, u"active")};
    });
}

QJsonObject ModelsListResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"models", RecordJson::writeList(models));
    return object;
}

std::optional<ModelsListResult> ModelsListResult::fromJson(const QJsonValue& value) {
    // An empty array gives a result with no models, while an absent "models" key makes the whole
    // result unreadable. One bad element does the same, so a caller never gets a shortened list.
    return RecordJson::readWhole<ModelsListResult>(
        value, [](const QJsonObject& o) { return ModelsListResult{RecordJson::requireList<ModelInfo>(o, u"models")}; });
}

QJsonObject ModelsSelectParams::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    return object;
}

std::optional<ModelsSelectParams> ModelsSelectParams::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<ModelsSelectParams>(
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
    return RecordJson::readWhole<LanguageInfo>(value, [](const QJsonObject& o) {
        // Filled by position as well: code, then name, then the flag.
        return LanguageInfo{StoredJson::requireString(o, u"code"), StoredJson::requireString(o, u"name"),
                            RecordJson::requireBool(o, u"active")};
    });
}

QJsonObject LanguagesListResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"items", RecordJson::writeList(items));
    return object;
}

std::optional<LanguagesListResult> LanguagesListResult::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<LanguagesListResult>(
        value, [](const QJsonObject& o) { return LanguagesListResult{RecordJson::requireList<LanguageInfo>(o, u"items")}; });
}

QJsonObject LanguageSelectParams::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"code", code);
    return object;
}

std::optional<LanguageSelectParams> LanguageSelectParams::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<LanguageSelectParams>(
        value, [](const QJsonObject& o) { return LanguageSelectParams{StoredJson::requireString(o, u"code")}; });
}

QJsonObject TranscribeParams::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"path", path);
    return object;
}

std::optional<TranscribeParams> TranscribeParams::fromJson(const QJsonValue& value) {
    // The path is taken as it stands; whether it names a file is not looked at here.
    return RecordJson::readWhole<TranscribeParams>(
        value, [](const QJsonObject& o) { return TranscribeParams{StoredJson::requireString(o, u"path")}; });
}

QJsonObject TranscribeResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"messageId", messageId);
    StoredJson::put(object, u"title", title);
    StoredJson::put(object, u"text", text);
    // Left out when the duration is unknown, whereas the elapsed time below is written even when
    // it is 0.
    StoredJson::putOptional(object, u"durationSec", durationSec);
    StoredJson::put(object, u"elapsedSec", elapsedSec);
    if (route)
        StoredJson::put(object, u"route", route->toJson());
    return object;
}

std::optional<TranscribeResult> TranscribeResult::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<TranscribeResult>(value, [](const QJsonObject& o) {
        // Filled field by field, not by position, because the route needs a check of its own. The
        // first required field that fails ends the read, and the partly filled result is dropped.
        TranscribeResult result;
        result.messageId = StoredJson::requireString(o, u"messageId");
        result.title = StoredJson::requireString(o, u"title");
        result.text = StoredJson::requireString(o, u"text");
        result.durationSec = StoredJson::readDouble(o, u"durationSec");
        result.elapsedSec = StoredJson::requireDouble(o, u"elapsedSec");
        // An absent route leaves the field unset, which is a valid result. A route that is there
        // but does not read must not pass for an absent one, so it throws and spoils the whole
        // record.
        if (const std::optional<QJsonObject> route = StoredJson::readObject(o, u"route")) {
            result.route = ASRRouteInfo::fromJson(*route);
            if (!result.route)
                throw StoredJsonError(u"route"_s, u"unreadable"_s);
        }
        return result;
    });
}
