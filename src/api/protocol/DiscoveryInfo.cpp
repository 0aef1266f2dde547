/*
 * Writes the discovery record as compact JSON and reads it back. Both directions use the same nine
 * keys, so a renamed key must change in both. Reading gives a whole record or none: it fills a
 * local value and returns it after the last field.
 */
#include "api/protocol/DiscoveryInfo.h"

#include "api/protocol/LocalApiJson.h"
#include "core/StoredJson.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

std::optional<QByteArray> DiscoveryInfo::encode() const {
    QJsonObject object;
    StoredJson::put(object, u"protocolVersion", protocolVersion);
    StoredJson::put(object, u"appVersion", appVersion);
    StoredJson::put(object, u"appBuild", appBuild);
    StoredJson::put(object, u"pid", static_cast<qint64>(pid));
    StoredJson::put(object, u"instanceNonce", instanceNonce);
    StoredJson::put(object, u"apiEnabled", apiEnabled);
    StoredJson::put(object, u"socketPath", socketPath);
    StoredJson::put(object, u"executablePath", executablePath);
    StoredJson::put(object, u"publishedAt", publishedAt);
    // The order of the puts above does not matter, as QJsonObject keeps its keys sorted.
    return LocalApiJson::writeCompact(object);
}

std::optional<DiscoveryInfo> DiscoveryInfo::decode(const QByteArray& bytes) {
    const std::optional<QJsonObject> object = LocalApiJson::parseObject(bytes);
    if (!object)
        return std::nullopt;
    try {
        DiscoveryInfo info;
        info.protocolVersion = StoredJson::requireInt64(*object, u"protocolVersion");
        info.appVersion = StoredJson::requireString(*object, u"appVersion");
        info.appBuild = StoredJson::requireString(*object, u"appBuild");
        const qint64 pid = StoredJson::requireInt64(*object, u"pid");
        // The pid is read as 64 bits and checked before it is narrowed: 2147483648 gives none,
        // where a bare cast would wrap it to -2147483648. Zero and negative values within range
        // pass.
        if (pid < std::numeric_limits<qint32>::min() || pid > std::numeric_limits<qint32>::max())
            return std::nullopt;
        info.pid = static_cast<qint32>(pid);
        info.instanceNonce = StoredJson::readString(*object, u"instanceNonce").value_or(QString());
        const std::optional<bool> enabled = StoredJson::readBool(*object, u"apiEnabled");
        // readBool reports a missing flag by an empty optional, so it is refused by hand here
        // instead of being taken as false.
        if (!enabled)
            return std::nullopt;
        info.apiEnabled = *enabled;
        info.socketPath = StoredJson::requireString(*object, u"socketPath");
        info.executablePath = StoredJson::readString(*object, u"executablePath").value_or(u"unknown"_s);
        info.publishedAt = StoredJson::readDouble(*object, u"publishedAt").value_or(0.0);
        return info;
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}
