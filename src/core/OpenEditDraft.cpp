/*
 * Maps each editor kind to its stored word and back; reading searches with the writing function,
 * so both directions share one spelling.
 */
#include "core/OpenEditDraft.h"

#include "core/RawText.h"

namespace {

// A kind missing from this list could be written but not recognised again.
constexpr OpenEditKind kEveryKind[] = {OpenEditKind::videoSubtitleEdit, OpenEditKind::paragraphEdit,
                                      OpenEditKind::speakerSegmentEdit, OpenEditKind::noteCardEdit};

} // namespace

QStringView rawText(OpenEditKind kind) {
    switch (kind) {
    case OpenEditKind::videoSubtitleEdit: return u"videoSubtitleEdit";
    case OpenEditKind::paragraphEdit: return u"paragraphEdit";
    case OpenEditKind::speakerSegmentEdit: return u"speakerSegmentEdit";
    case OpenEditKind::noteCardEdit: return u"noteCardEdit";
    }
    // Reached only by a value outside the enumerators.
    return u"noteCardEdit";
}

std::optional<OpenEditKind> openEditKindFromRaw(QStringView raw) {
    return valueFromRawText<OpenEditKind>(kEveryKind, raw, [](OpenEditKind kind) { return rawText(kind); });
}
