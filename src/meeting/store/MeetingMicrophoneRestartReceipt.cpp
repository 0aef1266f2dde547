/*
 * Turns the receipt of a microphone restart, and the three enums in it, into stored JSON and back.
 * Each enum has a rawText overload that gives its stored text, and a FromRaw function that finds
 * the value again using that same overload and a list of candidates. toJson and fromJson build on
 * these and must agree on every key and on which fields may be absent: reason, outcome, attempts
 * and elapsedSeconds are demanded on reading, the others are not.
 */
#include "meeting/store/MeetingMicrophoneRestartReceipt.h"

#include "core/RawText.h"
#include "core/StoredJson.h"

#include <array>

using namespace StoredJson;

namespace {

// The candidates for reading a category back. A new enumerator has to be added here as well as in
// rawText: a compiler can warn about a gap in the switch, but not about one in this list, where
// the value could be written and then not be found on reading.
constexpr std::array kCategories = {
    MeetingMicrophoneRouteCategory::automatic, MeetingMicrophoneRouteCategory::builtIn,
    MeetingMicrophoneRouteCategory::bluetooth, MeetingMicrophoneRouteCategory::usb,
    MeetingMicrophoneRouteCategory::external,  MeetingMicrophoneRouteCategory::virtual_,
    MeetingMicrophoneRouteCategory::unavailable, MeetingMicrophoneRouteCategory::unknown};
constexpr std::array kReasons = {MeetingMicrophoneRestartReason::configurationChange,
                                 MeetingMicrophoneRestartReason::deviceDied,
                                 MeetingMicrophoneRestartReason::defaultInputChanged,
                                 MeetingMicrophoneRestartReason::topologyChangedAfterFailure,
                                 MeetingMicrophoneRestartReason::stalled,
                                 MeetingMicrophoneRestartReason::selectedDeviceReturned};
constexpr std::array kOutcomes = {MeetingMicrophoneRestartOutcome::restarted,
                                  MeetingMicrophoneRestartOutcome::fellBackToBuiltIn,
                                  MeetingMicrophoneRestartOutcome::failed,
                                  MeetingMicrophoneRestartOutcome::abandonedByStop,
                                  MeetingMicrophoneRestartOutcome::budgetExhausted};

// Leaves the key out when there is no category, so an unrecorded category stays distinct from a
// recorded `unknown`, which is written as text.
void putCategory(QJsonObject& object, QStringView key, const std::optional<MeetingMicrophoneRouteCategory>& category) {
    if (category)
        put(object, key, rawText(*category));
}

std::optional<MeetingMicrophoneRouteCategory> readCategory(const QJsonObject& object, QStringView key) {
    return readEnum<MeetingMicrophoneRouteCategory>(object, key, meetingMicrophoneRouteCategoryFromRaw);
}

// Turns an empty optional into a StoredJsonError that names the key, so fromJson fails rather than
// leave the field at its default.
template <typename T>
T required(const std::optional<T>& value, QStringView key) {
    if (!value)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return *value;
}

} // namespace

// These texts are what stored receipts hold, so changing one cuts off the receipts written with
// the old text. They do not simply repeat the enumerator names: builtIn is stored as built_in, and
// virtual_ loses the underscore it needs because virtual is a C++ keyword.
QString rawText(MeetingMicrophoneRouteCategory category) {
    switch (category) {
    case MeetingMicrophoneRouteCategory::automatic:
        return QStringLiteral("automatic");
    case MeetingMicrophoneRouteCategory::builtIn:
        return QStringLiteral("built_in");
    case MeetingMicrophoneRouteCategory::bluetooth:
        return QStringLiteral("bluetooth");
    case MeetingMicrophoneRouteCategory::usb:
        return QStringLiteral("usb");
    case MeetingMicrophoneRouteCategory::external:
        return QStringLiteral("external");
    case MeetingMicrophoneRouteCategory::virtual_:
        return QStringLiteral("virtual");
    case MeetingMicrophoneRouteCategory::unavailable:
        return QStringLiteral("unavailable");
    case MeetingMicrophoneRouteCategory::unknown:
        return QStringLiteral("unknown");
    }
    // Reached only for a number outside the enumerators, such as one made by a cast; the result is
    // then a null QString.
    return {};
}

// The spelling lives in rawText alone: "built_in" gives builtIn because rawText(builtIn) yields
// that text. The lambda picks the overload for this enum, since the bare name rawText stands for
// several functions.
std::optional<MeetingMicrophoneRouteCategory> meetingMicrophoneRouteCategoryFromRaw(QStringView raw) {
    return valueFromRawText<MeetingMicrophoneRouteCategory>(kCategories, raw,
        [](MeetingMicrophoneRouteCategory value) { return rawText(value); });
}

QString rawText(MeetingMicrophoneRestartReason reason) {
    switch (reason) {
    case MeetingMicrophoneRestartReason::configurationChange:
        return QStringLiteral("configuration_change");
    case MeetingMicrophoneRestartReason::deviceDied:
        return QStringLiteral("device_died");
    case MeetingMicrophoneRestartReason::defaultInputChanged:
        return QStringLiteral("default_input_changed");
    case MeetingMicrophoneRestartReason::topologyChangedAfterFailure:
        return QStringLiteral("topology_changed_after_failure");
    case MeetingMicrophoneRestartReason::stalled:
        return QStringLiteral("stalled");
    case MeetingMicrophoneRestartReason::selectedDeviceReturned:
        return QStringLiteral("selected_device_returned");
    }
    return {};
}

// A reason left out of kReasons would still be written by toJson, but fromJson would then throw on
// its text and the whole receipt would be lost, not just the one field.
std::optional<MeetingMicrophoneRestartReason> meetingMicrophoneRestartReasonFromRaw(QStringView raw) {
    return valueFromRawText<MeetingMicrophoneRestartReason>(kReasons, raw,
        [](MeetingMicrophoneRestartReason value) { return rawText(value); });
}

QString rawText(MeetingMicrophoneRestartOutcome outcome) {
    switch (outcome) {
    case MeetingMicrophoneRestartOutcome::restarted:
        return QStringLiteral("restarted");
    case MeetingMicrophoneRestartOutcome::fellBackToBuiltIn:
        return QStringLiteral("fell_back_to_built_in");
    case MeetingMicrophoneRestartOutcome::failed:
        return QStringLiteral("failed");
    case MeetingMicrophoneRestartOutcome::abandonedByStop:
        return QStringLiteral("abandoned_by_stop");
    case MeetingMicrophoneRestartOutcome::budgetExhausted:
        return QStringLiteral("budget_exhausted");
    }
    return {};
}

std::optional<MeetingMicrophoneRestartOutcome> meetingMicrophoneRestartOutcomeFromRaw(QStringView raw) {
    return valueFromRawText<MeetingMicrophoneRestartOutcome>(kOutcomes, raw,
        [](MeetingMicrophoneRestartOutcome value) { return rawText(value); });
}

QJsonObject MeetingMicrophoneRestartReceipt::toJson() const {
    QJsonObject object;
    putOptional(object, u"offsetSeconds", offsetSeconds);
    // Written whatever their values, as are attempts and elapsedSeconds, because fromJson demands
    // these four; leaving one out here would make the receipt fail to load.
    put(object, u"reason", rawText(reason));
    put(object, u"outcome", rawText(outcome));
    put(object, u"attempts", attempts);
    put(object, u"elapsedSeconds", elapsedSeconds);
    putOptional(object, u"previousSampleRate", previousSampleRate);
    putOptional(object, u"previousChannelCount", previousChannelCount);
    putOptional(object, u"newSampleRate", newSampleRate);
    putOptional(object, u"newChannelCount", newChannelCount);
    putCategory(object, u"previousCategory", previousCategory);
    putCategory(object, u"newCategory", newCategory);
    putOptional(object, u"paddedSilenceSeconds", paddedSilenceSeconds);
    putOptional(object, u"padTruncated", padTruncated);
    putOptional(object, u"substitutedForSelectedDevice", substitutedForSelectedDevice);
    putOptional(object, u"restartedInPlace", restartedInPlace);
    return object;
}

// Throws at the first demanded field that is missing, so a caller gets a whole receipt or none.
MeetingMicrophoneRestartReceipt MeetingMicrophoneRestartReceipt::fromJson(const QJsonObject& object) {
    MeetingMicrophoneRestartReceipt receipt;
    receipt.offsetSeconds = readDouble(object, u"offsetSeconds");
    receipt.reason = required(
        readEnum<MeetingMicrophoneRestartReason>(object, u"reason", meetingMicrophoneRestartReasonFromRaw), u"reason");
    receipt.outcome = required(
        readEnum<MeetingMicrophoneRestartOutcome>(object, u"outcome", meetingMicrophoneRestartOutcomeFromRaw),
        u"outcome");
    receipt.attempts = requireInt64(object, u"attempts");
    receipt.elapsedSeconds = requireDouble(object, u"elapsedSeconds");
    // From here on a missing key does not fail the read, so receipts without these details still
    // load.
    receipt.previousSampleRate = readDouble(object, u"previousSampleRate");
    receipt.previousChannelCount = readInt64(object, u"previousChannelCount");
    receipt.newSampleRate = readDouble(object, u"newSampleRate");
    receipt.newChannelCount = readInt64(object, u"newChannelCount");
    receipt.previousCategory = readCategory(object, u"previousCategory");
    receipt.newCategory = readCategory(object, u"newCategory");
    receipt.paddedSilenceSeconds = readDouble(object, u"paddedSilenceSeconds");
    receipt.padTruncated = readBool(object, u"padTruncated");
    receipt.substitutedForSelectedDevice = readBool(object, u"substitutedForSelectedDevice");
    receipt.restartedInPlace = readBool(object, u"restartedInPlace");
    return receipt;
}
