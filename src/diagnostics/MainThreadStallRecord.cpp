/*
 * Converts a stall record to and from its JSON object. Both directions spell out the same ten
 * keys, so a key changed in one must change in the other or stored records stop decoding. Reading
 * is strict: the local helpers turn an absent value into a StoredJsonError, as the caller expects
 * one exception type for a bad record.
 */
#include "diagnostics/MainThreadStallRecord.h"

#include "core/StoredJson.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonArray textArray(const QStringList& texts) {
    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    return array;
}

// A missing key is an error but an empty array is not, so a stall without frames still decodes.
QStringList requireTextArray(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonArray> array = StoredJson::readArray(object, key);
    if (!array)
        throw StoredJsonError(key.toString(), u"missing"_s);
    QStringList texts;
    texts.reserve(array->size());
    for (const QJsonValue& value : *array) {
        // QJsonValue::toString() gives an empty string for a number or an object, so without this
        // test a damaged entry would pass as blank text.
        if (!value.isString())
            throw StoredJsonError(key.toString(), u"expected strings"_s);
        texts.append(value.toString());
    }
    return texts;
}

// readBool() reports absence as an empty optional; the check keeps a missing key from being taken
// for false.
bool requireBool(const QJsonObject& object, QStringView key) {
    const std::optional<bool> value = StoredJson::readBool(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

} // namespace

QJsonObject MainThreadStallRecord::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"launchID", launchID);
    StoredJson::put(object, u"startedAt", startedAt);
    StoredJson::put(object, u"durationSeconds", durationSeconds);
    StoredJson::put(object, u"recovered", recovered);
    StoredJson::put(object, u"appVersion", appVersion);
    StoredJson::put(object, u"appBuild", appBuild);
    StoredJson::put(object, u"activity", textArray(activity));
    StoredJson::put(object, u"stackStatus", stackStatus);
    StoredJson::put(object, u"frames", textArray(frames));
    return object;
}

// An exception leaves before the return, so the caller does not see a half-filled record.
MainThreadStallRecord MainThreadStallRecord::fromJson(const QJsonObject& object) {
    MainThreadStallRecord record;
    record.id = StoredJson::requireUuid(object, u"id");
    record.launchID = StoredJson::requireUuid(object, u"launchID");
    record.startedAt = StoredJson::requireDouble(object, u"startedAt");
    record.durationSeconds = StoredJson::requireDouble(object, u"durationSeconds");
    record.recovered = requireBool(object, u"recovered");
    record.appVersion = StoredJson::requireString(object, u"appVersion");
    record.appBuild = StoredJson::requireString(object, u"appBuild");
    record.activity = requireTextArray(object, u"activity");
    record.stackStatus = StoredJson::requireString(object, u"stackStatus");
    record.frames = requireTextArray(object, u"frames");
    return record;
}
