/*
 * Builds and compares signatures of focused elements. capture copies the element's texts and
 * rounds its geometry to half points, and matches then compares the rounded numbers exactly. A
 * missing or unusable coordinate leaves its pair empty, and empty geometry never counts as equal.
 */
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include "platform/accessibility/FocusedElements.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace {

// A coordinate in half points, rounded half away from zero; none when it is
// not finite or does not fit a 64-bit integer.
std::optional<qint64> halfPoints(double value) {
    // 100.0 and 100.2 both give 200, so a small drift between two readings does not break the
    // exact comparison in matches.
    const double doubled = std::round(value * 2.0);
    // 2^63 is exact as a double; every double below it converts safely.
    constexpr double kLimit = 9223372036854775808.0;
    // The doubled value is tested, since doubling can itself overflow to infinity. The upper bound
    // is excluded because 2^63 is one above the largest qint64, while -2^63 is a valid one.
    if (!std::isfinite(doubled) || doubled < -kLimit || doubled >= kLimit)
        return std::nullopt;
    return static_cast<qint64>(doubled);
}

// Both coordinates or neither.
std::pair<std::optional<qint64>, std::optional<qint64>> halfPointPair(double first, double second) {
    std::optional<qint64> a = halfPoints(first);
    std::optional<qint64> b = halfPoints(second);
    if (!a || !b)
        return {};
    return {a, b};
}

} // namespace

VoiceTypingStreamingTextInserter::FocusSignature VoiceTypingStreamingTextInserter::FocusSignature::capture(
    const FocusedElement& element) {
    FocusSignature signature;
    signature.role = element.role;
    signature.subrole = element.subrole;
    signature.identifier = element.identifier;
    if (element.position)
        std::tie(signature.positionX, signature.positionY) = halfPointPair(element.position->x(), element.position->y());
    if (element.size)
        std::tie(signature.width, signature.height) = halfPointPair(element.size->width(), element.size->height());
    return signature;
}

bool VoiceTypingStreamingTextInserter::FocusSignature::hasIdentifier() const {
    return identifier && !identifier->isEmpty();
}

bool VoiceTypingStreamingTextInserter::FocusSignature::hasGeometry() const {
    return positionX && positionY && width && height;
}

bool VoiceTypingStreamingTextInserter::FocusSignature::matches(const FocusSignature& captured,
                                                                const FocusSignature& bound) {
    if (captured.role != bound.role || captured.subrole != bound.subrole)
        return false;
    // When both have an identifier it alone decides: a different one is a mismatch even at the
    // same place, and an equal one still matches after the element has moved or grown.
    if (captured.hasIdentifier() && bound.hasIdentifier())
        return captured.identifier == bound.identifier;
    return captured.hasGeometry() && bound.hasGeometry() && captured.positionX == bound.positionX &&
           captured.positionY == bound.positionY && captured.width == bound.width && captured.height == bound.height;
}
