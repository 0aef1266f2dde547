/*
 * Stores the record of a system stream's interruptions as JSON and maps the give-up reasons to and
 * from their words. rawText holds the spellings, and the reverse lookup reuses it over a list of
 * reasons, so there is no second table of words to keep in step. The receipt carries its reason as
 * plain text and passes it through neither function, so converting it is left to the caller.
 */
#include "meeting/store/MeetingSystemStreamInterruptionReceipt.h"

#include "core/RawText.h"
#include "core/StoredJson.h"

#include <array>

using namespace StoredJson;

namespace {

// The reverse lookup knows only the reasons listed here. One added to the enum and to rawText but
// not to this array would be written and then not recognised when read back, with no compiler
// error.
constexpr std::array kGiveUpReasons = {
    MeetingSystemStreamGiveUpReason::budget,          MeetingSystemStreamGiveUpReason::permission,
    MeetingSystemStreamGiveUpReason::attemptsExhausted, MeetingSystemStreamGiveUpReason::attemptTimeout,
    MeetingSystemStreamGiveUpReason::tooManyEpisodes, MeetingSystemStreamGiveUpReason::timeline,
    MeetingSystemStreamGiveUpReason::padWriteFailed,  MeetingSystemStreamGiveUpReason::userStopped,
    MeetingSystemStreamGiveUpReason::meetingStopped};

} // namespace

QString rawText(MeetingSystemStreamGiveUpReason reason) {
    // Without a default label, compilers that check switches over enums can report a reason that
    // has no word.
    switch (reason) {
    case MeetingSystemStreamGiveUpReason::budget:
        return QStringLiteral("budget");
    case MeetingSystemStreamGiveUpReason::permission:
        return QStringLiteral("permission");
    case MeetingSystemStreamGiveUpReason::attemptsExhausted:
        return QStringLiteral("attempts_exhausted");
    case MeetingSystemStreamGiveUpReason::attemptTimeout:
        return QStringLiteral("attempt_timeout");
    case MeetingSystemStreamGiveUpReason::tooManyEpisodes:
        return QStringLiteral("too_many_episodes");
    case MeetingSystemStreamGiveUpReason::timeline:
        return QStringLiteral("timeline");
    case MeetingSystemStreamGiveUpReason::padWriteFailed:
        return QStringLiteral("pad_write_failed");
    case MeetingSystemStreamGiveUpReason::userStopped:
        return QStringLiteral("user_stopped");
    case MeetingSystemStreamGiveUpReason::meetingStopped:
        return QStringLiteral("meeting_stopped");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return {};
}

std::optional<MeetingSystemStreamGiveUpReason> meetingSystemStreamGiveUpReasonFromRaw(QStringView raw) {
    return valueFromRawText<MeetingSystemStreamGiveUpReason>(kGiveUpReasons, raw,
        [](MeetingSystemStreamGiveUpReason value) { return rawText(value); });
}

QJsonObject MeetingSystemStreamInterruptionReceipt::toJson() const {
    QJsonObject object;
    // Renaming one of these three keys would make receipts already stored throw in fromJson, which
    // requires them.
    put(object, u"interruptions", interruptions);
    put(object, u"recovered", recovered);
    put(object, u"gapSeconds", gapSeconds);
    putOptional(object, u"lastErrorCode", lastErrorCode);
    putOptional(object, u"gaveUp", gaveUp);
    putOptional(object, u"gaveUpReason", gaveUpReason);
    putOptional(object, u"attemptTimeouts", attemptTimeouts);
    putOptional(object, u"stoppedWhileRestarting", stoppedWhileRestarting);
    return object;
}

MeetingSystemStreamInterruptionReceipt MeetingSystemStreamInterruptionReceipt::fromJson(const QJsonObject& object) {
    MeetingSystemStreamInterruptionReceipt receipt;
    receipt.interruptions = requireInt64(object, u"interruptions");
    receipt.recovered = requireInt64(object, u"recovered");
    receipt.gapSeconds = requireDouble(object, u"gapSeconds");
    // From here on an absent value stays nullopt instead of becoming 0, so operator== treats a
    // missing attemptTimeouts and a stored 0 as different.
    receipt.lastErrorCode = readInt64(object, u"lastErrorCode");
    receipt.gaveUp = readBool(object, u"gaveUp");
    receipt.gaveUpReason = readString(object, u"gaveUpReason");
    receipt.attemptTimeouts = readInt64(object, u"attemptTimeouts");
    receipt.stoppedWhileRestarting = readInt64(object, u"stoppedWhileRestarting");
    return receipt;
}
