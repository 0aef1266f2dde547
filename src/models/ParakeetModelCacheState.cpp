/*
 * Renders the cache state as short text; a damaged cache with three issues gives "damaged(3)".
 */
#include "models/ParakeetModelCacheState.h"

using namespace Qt::Literals::StringLiterals;

QString ParakeetModelCacheState::logText() const {
    switch (kind) {
    case Kind::intact: return u"intact"_s;
    case Kind::unverifiable: return u"unverifiable"_s;
    case Kind::damaged: return u"damaged(%1)"_s.arg(issues.size());
    }
    return {};
}
