#include "text/VocabularyReplacementRule.h"

#include "core/StoredJson.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kIdKey = u"id";
constexpr QStringView kFindKey = u"find";
constexpr QStringView kReplacementKey = u"replacement";

} // namespace

QJsonObject VocabularyReplacementRule::toJson() const {
    QJsonObject object;
    StoredJson::put(object, kIdKey, id);
    StoredJson::put(object, kFindKey, find);
    StoredJson::put(object, kReplacementKey, replacement);
    return object;
}

VocabularyReplacementRule VocabularyReplacementRule::fromJson(const QJsonObject& object) {
    VocabularyReplacementRule rule;
    rule.id = StoredJson::requireUuid(object, kIdKey);
    rule.find = StoredJson::requireString(object, kFindKey);
    rule.replacement = StoredJson::requireString(object, kReplacementKey);
    return rule;
}

QJsonArray VocabularyReplacementRule::listToJson(const QList<VocabularyReplacementRule>& rules) {
    QJsonArray array;
    for (const VocabularyReplacementRule& rule : rules)
        array.append(rule.toJson());
    return array;
}

QList<VocabularyReplacementRule> VocabularyReplacementRule::listFromJson(const QJsonArray& array) {
    QList<VocabularyReplacementRule> rules;
    rules.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            throw StoredJsonError(u"rules"_s, u"expected object"_s);
        rules.append(fromJson(value.toObject()));
    }
    return rules;
}
