/*
 * Binds the four reservation calls either to the asset inventory or to fixed neutral answers. The
 * choice is made once, when the set is built, so callers need no check of their own.
 */
#include "recognition/applespeech/AppleSpeechReservationOps.h"

#include "platform/os/OsFeatures.h"
#include "platform/speech/SpeechAssetInventory.h"

namespace {

QCoro::Task<bool> answerFalse(QString) {
    co_return false;
}

QCoro::Task<QStringList> answerNothingReserved() {
    co_return QStringList();
}

} // namespace

// The returned functions hold the inventory by reference, so it must outlive this set and its
// copies. The OS features are read only during this call.
AppleSpeechReservationOps AppleSpeechReservationOps::system(SpeechAssetInventory& inventory, const OsFeatures& os) {
    if (!os.systemSpeechAnalyzerAvailable())
        return {answerFalse, answerFalse, answerNothingReserved, [] { return 0; }};
    // Plain lambdas handing back the inventory's tasks: a coroutine lambda
    // may not capture.
    return {
        [&inventory](QString locale) { return inventory.reserve(std::move(locale)); },
        [&inventory](QString locale) { return inventory.release(std::move(locale)); },
        [&inventory] { return inventory.reservedLocales(); },
        [&inventory] { return inventory.maximumReservedLocales(); },
    };
}
