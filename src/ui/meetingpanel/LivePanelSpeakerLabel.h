#pragma once

#include "meeting/store/MeetingTranscript.h"
#include "ui/design/DesignColors.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

// A 16-bit hash of a text over its Unicode scalars: from the seed, each
// scalar in turn gives (h * 31 + scalar) mod 65536. Stable across launches,
// so a name keeps its colour ("abc" with seed 0 is 30818). An unpaired
// surrogate counts as U+FFFD, as it would once the text were valid Unicode.
quint16 speakerNameHash(QStringView text, quint16 seed);

// Which colour a speaker's dot takes. The chip view resolves it against
// the palette of its own window, in the order of its `DotTone` enumeration.
struct LivePanelSpeakerDot {
    enum class Tone { accent, palette, secondaryText };
    Tone tone = Tone::secondaryText;
    // The speaker palette's entry; -1 unless the tone is `palette`.
    int paletteIndex = -1;
    bool operator==(const LivePanelSpeakerDot&) const = default;

    AdaptiveColor color() const;
};

// The speaker chip above a live transcript row: a coloured dot and the
// speaker's display name.
struct LivePanelSpeakerLabel {
    SpeakerLabel speaker;

    // The local user in the accent; a named remote speaker in the palette
    // colour of its name's hash; a remote speaker without a name, or with an
    // empty one, in the secondary text colour.
    static LivePanelSpeakerDot dot(const SpeakerLabel& speaker);
    static AdaptiveColor dotColor(const SpeakerLabel& speaker) { return dot(speaker).color(); }
    AdaptiveColor dotColor() const { return dotColor(speaker); }
    // Shown as plain text, never as markup.
    QString text() const { return speaker.displayName(); }
};
