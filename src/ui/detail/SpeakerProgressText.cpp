/*
 * Turns the phase of a speaker run into what the toolbar label draws. The value type picks its
 * phrase by kind and travels to views inside a QVariant, while the free functions derive the
 * percentage, the arc and what is visible from plain numbers and flags. No timing happens here;
 * whether a delayed phrase is due arrives as the `revealed` argument.
 */
#include "ui/detail/SpeakerProgressText.h"

#include "ui/detail/SpeakerProgressTexts.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

// A run just begun still draws this much of the circle.
constexpr double kShortestRingFraction = 0.02;
// A finished run reads one less than a whole.
constexpr double kHighestSpeakerPercent = 99;

} // namespace

SpeakerProgressText SpeakerProgressText::downloading(int receivedMB, int totalMB) {
    SpeakerProgressText text(Kind::downloading);
    text.m_receivedMB = receivedMB;
    text.m_totalMB = totalMB;
    return text;
}

SpeakerProgressText SpeakerProgressText::verifying() {
    // Shares the extracting kind, so code that switches on the kind treats both alike; only the
    // phrase and equality tell them apart.
    SpeakerProgressText text(Kind::extracting);
    text.m_verifies = true;
    return text;
}

bool SpeakerProgressText::revealsAtOnce() const {
    switch (m_kind) {
    case Kind::downloading:
    case Kind::downloadingUnknownSize:
    case Kind::extracting: return true;
    case Kind::preparing:
    case Kind::detecting: return false;
    }
    return false;
}

QString SpeakerProgressText::localizedText() const {
    switch (m_kind) {
    case Kind::downloading:
        return SpeakerProgressTexts::kDownloadingMB.text().arg(QString::number(m_receivedMB),
                                                               QString::number(m_totalMB));
    case Kind::downloadingUnknownSize: return SpeakerProgressTexts::kDownloading.text();
    case Kind::extracting:
        return m_verifies ? SpeakerProgressTexts::kVerifying.text() : SpeakerProgressTexts::kExtracting.text();
    case Kind::preparing: return SpeakerProgressTexts::kPreparing.text();
    case Kind::detecting: return SpeakerProgressTexts::kDetecting.text();
    }
    return {};
}

std::optional<SpeakerProgressText> SpeakerProgressText::fromVariant(const QVariant& value) {
    // The exact type is required because value() would otherwise hand back a default value, which
    // reads as detecting.
    if (value.metaType() != QMetaType::fromType<SpeakerProgressText>())
        return std::nullopt;
    return value.value<SpeakerProgressText>();
}

QVariant SpeakerProgressText::toVariant(const std::optional<SpeakerProgressText>& text) {
    return text ? QVariant::fromValue(*text) : QVariant();
}

QString formatSpeakerPercent(double fraction) {
    // Rounds down: 0.876 gives 87, 1.0 gives 100 and is held to 99, -0.2 gives 0. NaN is replaced
    // first, since the clamp would let it through to the integer cast.
    const double hundredths = std::isnan(fraction) ? 0 : std::floor(fraction * 100);
    const int percent = static_cast<int>(std::clamp(hundredths, 0.0, kHighestSpeakerPercent));
    return QString::number(percent) + u'%';
}

double diarizationRingFraction(double progress) {
    // NaN would pass through both min and max below. Otherwise 0.01 gives 0.02 and 1.3 gives 1.
    if (std::isnan(progress))
        return kShortestRingFraction;
    return std::max(std::min(progress, 1.0), kShortestRingFraction);
}

bool speakerLabelShowsPhrase(const std::optional<SpeakerProgressText>& text, bool allowsText, bool revealed,
                             bool startsRevealed) {
    return allowsText && text && (revealed || startsRevealed || text->revealsAtOnce());
}

bool speakerLabelRingShowsPercent(const std::optional<SpeakerProgressText>& text, bool allowsText) {
    return !(allowsText && text && text->kind() == SpeakerProgressText::Kind::downloading);
}
