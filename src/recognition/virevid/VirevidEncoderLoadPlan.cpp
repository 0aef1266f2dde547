/*
 * Maps load outcomes, reasons and errors to fixed names; a full load also carries its reason, as
 * in "full_load_no_metal".
 */
#include "recognition/virevid/VirevidEncoderLoadPlan.h"

using namespace Qt::Literals::StringLiterals;

QString VirevidEncoderLoadPlan::Outcome::logName() const {
    switch (kind) {
    case Kind::fullLoad: return u"full_load_"_s + rawText(reason);
    case Kind::coreMLOnly: return u"coreml"_s;
    case Kind::noCoreMLEncoder: return u"ggml"_s;
    case Kind::coreMLFailedFullReload: return u"coreml_failed_full_reload"_s;
    case Kind::coreMLFailedVerification: return u"coreml_failed_verification"_s;
    }
    // Reached only when `kind` holds no listed value.
    return {};
}

QString VirevidEncoderLoadPlan::rawText(FullLoadReason reason) {
    // Anything but noMetal reads as "force_cpu", so a further reason needs its own branch.
    return reason == FullLoadReason::noMetal ? u"no_metal"_s : u"force_cpu"_s;
}

QString VirevidEncoderLoadPlan::name(LoadError error) {
    return error == LoadError::contextLoadFailed ? u"contextLoadFailed"_s : u"stateInitFailed"_s;
}
