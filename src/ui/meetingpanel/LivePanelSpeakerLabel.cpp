/*
 * Chooses a speaker's dot colour in two steps: the label is reduced to a tone, with a palette
 * index from the name's hash where there is a name, and the tone is then resolved to a colour.
 */
#include "ui/meetingpanel/LivePanelSpeakerLabel.h"

#include "ui/design/SpeakerPalette.h"

namespace {

constexpr char32_t kReplacementScalar = 0xFFFD;

} // namespace

quint16 speakerNameHash(QStringView text, quint16 seed) {
    // Wider than the result, so the product and sum fit before the reduction: "ab" from seed 0
    // gives 97, then 97 * 31 + 98 = 3105.
    quint32 h = seed;
    const qsizetype length = text.size();
    for (qsizetype at = 0; at < length; ++at) {
        const QChar unit = text[at];
        char32_t scalar = unit.unicode();
        // A valid pair counts as one scalar and its second unit is skipped; the length test keeps
        // the look-ahead inside the text.
        if (unit.isHighSurrogate() && at + 1 < length && text[at + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(unit, text[at + 1]);
            ++at;
        } else if (unit.isSurrogate()) {
            scalar = kReplacementScalar;
        }
        // Below 2^32: 65535 * 31 + 0x10FFFF.
        h = (h * 31 + scalar) % 65536;
    }
    return static_cast<quint16>(h);
}

AdaptiveColor LivePanelSpeakerDot::color() const {
    switch (tone) {
    case Tone::accent:
        return colorToken(ColorToken::accent);
    case Tone::palette:
        return speakerPaletteColor(paletteIndex);
    case Tone::secondaryText:
        return colorToken(ColorToken::secondaryText);
    }
    return colorToken(ColorToken::secondaryText);
}

LivePanelSpeakerDot LivePanelSpeakerLabel::dot(const SpeakerLabel& speaker) {
    if (speaker.isMe())
        return {LivePanelSpeakerDot::Tone::accent};
    // An empty name would hash to the seed, 0, and take a palette colour as if it were a real
    // name.
    if (speaker.name && !speaker.name->isEmpty()) {
        return {LivePanelSpeakerDot::Tone::palette,
                speakerPaletteIndex(speakerNameHash(*speaker.name, 0), /*shuffled=*/true)};
    }
    return {LivePanelSpeakerDot::Tone::secondaryText};
}
