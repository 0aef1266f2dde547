/*
 * Turns load failure reasons into fixed texts and back. The switch holds the one set of spellings,
 * and the reverse lookup compares its input with those same texts, so the two directions agree.
 */
#include "recognition/virevid/VirevidModelLoadFailureReason.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nothing ties this list to the enum: a reason left out here would still get its text from the
// switch, but reading that text back would give none.
constexpr std::array kAllReasons {VirevidModelLoadFailureReason::contextLoadFailed,
                                  VirevidModelLoadFailureReason::stateInitFailed,
                                  VirevidModelLoadFailureReason::linkPrepFailed,
                                  VirevidModelLoadFailureReason::incompleteFiles};

} // namespace

QString virevidModelLoadFailureReasonRawText(VirevidModelLoadFailureReason reason) {
    switch (reason) {
    case VirevidModelLoadFailureReason::contextLoadFailed: return u"context_load_failed"_s;
    case VirevidModelLoadFailureReason::stateInitFailed: return u"state_init_failed"_s;
    case VirevidModelLoadFailureReason::linkPrepFailed: return u"link_prep_failed"_s;
    case VirevidModelLoadFailureReason::incompleteFiles: return u"incomplete_files"_s;
    }
    // Reached when the value matches no enumerator, such as one cast from an integer.
    return {};
}

std::optional<VirevidModelLoadFailureReason> virevidModelLoadFailureReasonFromRaw(QStringView raw) {
    for (const VirevidModelLoadFailureReason reason : kAllReasons) {
        if (raw == virevidModelLoadFailureReasonRawText(reason))
            return reason;
    }
    return std::nullopt;
}
