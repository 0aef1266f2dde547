#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The phase of a speaker identification run as the detail page's toolbar
// shows it, with its phrase. Only a download carries numbers, so two values
// are equal exactly when their cases are and, for a download, both megabyte
// counts, and for the extracting case, whether it is a check of files.
// Views get it as a variant: an empty one means no phrase.
class SpeakerProgressText {
    Q_GADGET
    QML_VALUE_TYPE(speakerProgressText)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(int receivedMB READ receivedMB CONSTANT)
    Q_PROPERTY(int totalMB READ totalMB CONSTANT)
public:
    // In the order of a run.
    enum class Kind { downloading, downloadingUnknownSize, extracting, preparing, detecting };
    Q_ENUM(Kind)

    // Qt's meta-types need a default value: the identifying phase.
    SpeakerProgressText() = default;
    static SpeakerProgressText downloading(int receivedMB, int totalMB);
    static SpeakerProgressText downloadingUnknownSize() { return SpeakerProgressText(Kind::downloadingUnknownSize); }
    static SpeakerProgressText extracting() { return SpeakerProgressText(Kind::extracting); }
    // The extracting phase of a model whose files are checked instead.
    static SpeakerProgressText verifying();
    static SpeakerProgressText preparing() { return SpeakerProgressText(Kind::preparing); }
    static SpeakerProgressText detecting() { return SpeakerProgressText(Kind::detecting); }

    Kind kind() const { return m_kind; }
    // 0 unless downloading.
    int receivedMB() const { return m_receivedMB; }
    int totalMB() const { return m_totalMB; }
    // The download, unpacking and the unknown-size download show their
    // phrase at once; preparation and identification may wait for it.
    bool revealsAtOnce() const;

    // The phrase from the translations; a download's megabytes in the
    // order received, total.
    Q_INVOKABLE QString localizedText() const;

    bool operator==(const SpeakerProgressText&) const = default;

    // The value a variant holds; none for an empty variant or anything else.
    static std::optional<SpeakerProgressText> fromVariant(const QVariant& value);
    static QVariant toVariant(const std::optional<SpeakerProgressText>& text);

private:
    explicit SpeakerProgressText(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::detecting;
    int m_receivedMB = 0;
    int m_totalMB = 0;
    bool m_verifies = false;
};

// A fraction as the ring's percentage: its whole hundredths, 0% to 99%, so
// that a finished run never reads 100%. A fraction that is not a number
// reads 0%.
QString formatSpeakerPercent(double fraction);

// How much of the circle the ring draws for a known progress: the fraction
// within 0...1, never less than 2 % so that a run just begun still shows an
// arc (also for a fraction that is not a number).
double diarizationRingFraction(double progress);

// Whether the toolbar label shows its phrase: there is room, a phrase, and it
// is revealed (by the reveal rule, or from the start, or by its phase).
bool speakerLabelShowsPhrase(const std::optional<SpeakerProgressText>& text, bool allowsText, bool revealed,
                             bool startsRevealed);

// Whether the label's ring shows its percentage: always, unless the phrase
// has room and already tells the megabytes of a download.
bool speakerLabelRingShowsPercent(const std::optional<SpeakerProgressText>& text, bool allowsText);
