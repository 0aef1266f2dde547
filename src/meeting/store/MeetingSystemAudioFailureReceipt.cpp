/*
 * Converts a system audio failure to and from its JSON object. Two tables pair enum values with
 * their stored words, and the same rows serve both directions: rawOf finds the word when writing,
 * fromRawOr finds the value when reading. An unknown word is replaced by the fallback, so reading
 * such a receipt and writing it again stores "other" or "unknown" instead of the original word.
 */
#include "meeting/store/MeetingSystemAudioFailureReceipt.h"

#include "core/StoredJson.h"

#include <array>
#include <utility>

namespace {

// The words are the stored form: changing one makes receipts already written with it read as
// Kind::other. A new Kind needs a row here, and the compiler does not report a missing one.
constexpr std::array kKinds{
    std::pair{MeetingSystemAudioFailureReceipt::Kind::permissionDenied, u"permission_denied"},
    std::pair{MeetingSystemAudioFailureReceipt::Kind::userDeclined, u"user_declined"},
    std::pair{MeetingSystemAudioFailureReceipt::Kind::sckError, u"sck_error"},
    std::pair{MeetingSystemAudioFailureReceipt::Kind::other, u"other"},
};

constexpr std::array kStages{
    std::pair{MeetingSystemAudioFailureReceipt::Stage::cachedDenial, u"cached_denial"},
    std::pair{MeetingSystemAudioFailureReceipt::Stage::shareableContent, u"shareable_content"},
    std::pair{MeetingSystemAudioFailureReceipt::Stage::streamStart, u"stream_start"},
    std::pair{MeetingSystemAudioFailureReceipt::Stage::streamStopped, u"stream_stopped"},
    std::pair{MeetingSystemAudioFailureReceipt::Stage::unknown, u"unknown"},
};

// A value without a row yields a null string, not an error.
template <typename Table, typename Enum>
QString rawOf(const Table& table, Enum value) {
    for (const auto& [entry, raw] : table)
        if (entry == value)
            return QString::fromUtf16(raw);
    return {};
}

// The match is exact and case-sensitive: "sck_error" gives sckError, while "SCK_ERROR" gives the
// fallback.
template <typename Table, typename Enum>
Enum fromRawOr(const Table& table, QStringView raw, Enum fallback) {
    for (const auto& [entry, text] : table)
        if (raw == QStringView(text))
            return entry;
    return fallback;
}

} // namespace

QString rawText(MeetingSystemAudioFailureReceipt::Kind kind) {
    return rawOf(kKinds, kind);
}

QString rawText(MeetingSystemAudioFailureReceipt::Stage stage) {
    return rawOf(kStages, stage);
}

QJsonObject MeetingSystemAudioFailureReceipt::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"kind", rawText(kind));
    StoredJson::put(object, u"stage", rawText(stage));
    StoredJson::putOptional(object, u"errorDomain", errorDomain);
    StoredJson::putOptional(object, u"errorCode", errorCode);
    StoredJson::putOptional(object, u"preflightGranted", preflightGranted);
    return object;
}

MeetingSystemAudioFailureReceipt MeetingSystemAudioFailureReceipt::fromJson(const QJsonObject& object) {
    MeetingSystemAudioFailureReceipt receipt;
    receipt.kind = fromRawOr(kKinds, StoredJson::requireString(object, u"kind"), Kind::other);
    receipt.stage = fromRawOr(kStages, StoredJson::requireString(object, u"stage"), Stage::unknown);
    // These three stay optional, so a preflightGranted that was not recorded remains distinct from
    // false.
    receipt.errorDomain = StoredJson::readString(object, u"errorDomain");
    receipt.errorCode = StoredJson::readInt64(object, u"errorCode");
    receipt.preflightGranted = StoredJson::readBool(object, u"preflightGranted");
    return receipt;
}
