// The speaker identification phases, their phrases and the percentage, the
// ring's arc and the label's phrase and percentage rules.
#include "ui/detail/SpeakerProgressText.h"

#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/detail/SpeakerProgressTexts.h"

#include <QMetaEnum>
#include <QVariant>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SpeakerProgressText::Kind;
// NaN compares false with everything, so a plain clamp can let it through, and turning it into an
// integer is undefined. That is why both tables below include it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

// A finished run reads 99%, never 100%; what is not a fraction reads 0%.
TEST(SpeakerProgressText, percentIsWholeHundredthsFromZeroToNinetyNine) {
    struct Case {
        double fraction;
        QString expected;
    };
    // The fraction is cut and not rounded: 0.125 is 12.5 hundredths and reads 12%, and 0.989 reads
    // 98%. From 0.99 up the text stays at 99%, for infinity too, while negative values and NaN
    // read 0%.
    const Case cases[] = {
        {0.0, u"0%"_s},   {0.004, u"0%"_s},       {0.01, u"1%"_s},   {0.125, u"12%"_s},
        {0.5, u"50%"_s},  {0.989, u"98%"_s},      {0.999, u"99%"_s}, {1.0, u"99%"_s},
        {1.7, u"99%"_s},  {-0.2, u"0%"_s},        {kNaN, u"0%"_s},   {kInfinity, u"99%"_s},
        {-kInfinity, u"0%"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(formatSpeakerPercent(c.fraction), c.expected);
    }
}

// A run just begun still shows a short arc; past the end the circle is full.
TEST(SpeakerProgressText, ringDrawsAtLeastAShortArcAndAtMostTheCircle) {
    struct Case {
        double progress;
        double drawn;
    };
    // Values are held between 0.02 and 1. 0.021 lies just above the floor and must come through
    // unchanged, which shows that the floor is a minimum and not a step. NaN takes the floor, so
    // the arc never gets a length that can't be drawn.
    const Case cases[] = {{0.004, 0.02}, {0.0, 0.02},  {0.02, 0.02}, {0.021, 0.021}, {0.5, 0.5},
                          {1.0, 1.0},    {1.7, 1.0},   {-0.3, 0.02}, {kNaN, 0.02},   {kInfinity, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_DOUBLE_EQ(diarizationRingFraction(c.progress), c.drawn);
    }
}

TEST(SpeakerProgressText, comparesTheCaseAndBothMegabyteCounts) {
    EXPECT_EQ(SpeakerProgressText::downloading(12, 480), SpeakerProgressText::downloading(12, 480));
    EXPECT_NE(SpeakerProgressText::downloading(12, 480), SpeakerProgressText::downloading(13, 480));
    EXPECT_NE(SpeakerProgressText::downloading(12, 480), SpeakerProgressText::downloading(12, 481));
    // A download of 0 of 0 MB is still not one of unknown size: the case counts in the comparison
    // and not just the two numbers.
    EXPECT_NE(SpeakerProgressText::downloading(0, 0), SpeakerProgressText::downloadingUnknownSize());
    EXPECT_EQ(SpeakerProgressText::preparing(), SpeakerProgressText::preparing());
    EXPECT_NE(SpeakerProgressText::preparing(), SpeakerProgressText::detecting());
    // Phases without megabytes answer 0 for both counts, so 0 alone doesn't tell that a download
    // is running.
    EXPECT_EQ(SpeakerProgressText::extracting().receivedMB(), 0);
    EXPECT_EQ(SpeakerProgressText::extracting().totalMB(), 0);

    // The cases in the order of a run.
    const QMetaEnum kinds = QMetaEnum::fromType<Kind>();
    QStringList names;
    // The meta-enum lists its keys in the order of their declaration, so adding, renaming or
    // moving a case fails the comparison below. There is no key for verifying, which shares the
    // kind of extracting.
    for (int i = 0; i < kinds.keyCount(); ++i)
        names.append(QString::fromLatin1(kinds.key(i)));
    EXPECT_EQ(names, (QStringList{u"downloading"_s, u"downloadingUnknownSize"_s, u"extracting"_s, u"preparing"_s,
                                  u"detecting"_s}));
}

// Views hand the phase over as a variant; an empty one, or one holding
// anything else, is no phase.
TEST(SpeakerProgressText, travelsInAVariantAndNothingElseCountsAsAPhase) {
    const SpeakerProgressText download = SpeakerProgressText::downloading(3, 40);
    EXPECT_EQ(SpeakerProgressText::fromVariant(SpeakerProgressText::toVariant(download)), download);
    // No phase has to survive the round trip as well, since the label without a phrase gets its
    // text the same way.
    EXPECT_EQ(SpeakerProgressText::fromVariant(SpeakerProgressText::toVariant(std::nullopt)), std::nullopt);
    EXPECT_EQ(SpeakerProgressText::fromVariant(QVariant()), std::nullopt);
    EXPECT_EQ(SpeakerProgressText::fromVariant(QVariant(0.5)), std::nullopt);
    // The string spells one of the kinds, and is refused all the same: a phase is recognised by
    // the variant's type and not read from text.
    EXPECT_EQ(SpeakerProgressText::fromVariant(QVariant(u"detecting"_s)), std::nullopt);
}

TEST(SpeakerProgressText, eachPhaseHasItsEnglishPhrase) {
    struct Case {
        SpeakerProgressText text;
        QString expected;
    };
    // Each phase is paired with its exact phrase, including the single ellipsis character. The
    // second download shows that counts above 999 are written without a thousands separator.
    const Case cases[] = {
        {SpeakerProgressText::downloading(12, 480), u"Downloading model\u2026 12/480 MB"_s},
        {SpeakerProgressText::downloading(1234, 5678), u"Downloading model\u2026 1234/5678 MB"_s},
        {SpeakerProgressText::downloadingUnknownSize(), u"Downloading speaker model\u2026"_s},
        {SpeakerProgressText::extracting(), u"Extracting\u2026"_s},
        {SpeakerProgressText::verifying(), u"Verifying speaker model\u2026"_s},
        {SpeakerProgressText::preparing(), u"Preparing speaker model\u2026"_s},
        {SpeakerProgressText::detecting(), u"Identifying speakers\u2026"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(c.text.localizedText(), c.expected);
    }
    using namespace SpeakerProgressTexts;
    expectEnglishFor({kDownloadingMB, kDownloading, kExtracting, kVerifying, kPreparing, kDetecting});
    // Verifying and extracting have the same kind but different phrases, and they must not compare
    // equal. Code that has to tell them apart can't go by kind() alone, and an equality cut down
    // to kind and megabytes would break this.
    EXPECT_EQ(SpeakerProgressText::verifying().kind(), SpeakerProgressText::Kind::extracting);
    EXPECT_NE(SpeakerProgressText::verifying(), SpeakerProgressText::extracting());
    // Unpacking reads as the model loading view's unpacking does: one entry.
    EXPECT_STREQ(kExtracting.context, kModelExtractingText.context);
    // Compared by content, as the key is a C string and a pointer comparison would depend on where
    // the literal is stored.
    EXPECT_STREQ(kExtracting.key, "model_extracting");
}

// The phrase shows only with room and once revealed, by the rule, from the
// start or by its phase; the ring drops its percentage only when the phrase
// shows a download's megabytes.
TEST(SpeakerProgressText, phraseAndPercentFollowRoomPhaseAndReveal) {
    struct Case {
        const char* name;
        std::optional<SpeakerProgressText> text;
        bool allowsText;
        bool revealed;
        bool startsRevealed;
        bool phrase;
        bool percent;
    };
    // The first row has neither reveal flag set, and the download shows its phrase all the same:
    // with 12/480 MB in words, the ring drops its percentage. Without room, in the second row,
    // both flags can't bring the phrase back, so the percentage returns. Detecting needs one of
    // the flags, and without a text nothing but the percentage shows.
    const Case cases[] = {
        {"12 of 480 MB with room", SpeakerProgressText::downloading(12, 480), true, false, false, true, false},
        {"12 of 480 MB without room", SpeakerProgressText::downloading(12, 480), false, true, true, false, true},
        {"unknown size with room", SpeakerProgressText::downloadingUnknownSize(), true, false, false, true, true},
        {"unpacking with room", SpeakerProgressText::extracting(), true, false, false, true, true},
        {"identifying before the reveal", SpeakerProgressText::detecting(), true, false, false, false, true},
        {"identifying once revealed", SpeakerProgressText::detecting(), true, true, false, true, true},
        {"preparing revealed from the start", SpeakerProgressText::preparing(), true, false, true, true, true},
        {"preparing revealed without room", SpeakerProgressText::preparing(), false, true, true, false, true},
        {"no phrase", std::nullopt, true, true, true, false, true},
        {"no phrase and no room", std::nullopt, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speakerLabelShowsPhrase(c.text, c.allowsText, c.revealed, c.startsRevealed), c.phrase);
        // The ring's rule takes no reveal flag and needs none: the one phase that drops the
        // percentage, a download with known size, shows its phrase without waiting. If such
        // downloads ever had to wait, the label would show neither phrase nor percentage until the
        // reveal.
        EXPECT_EQ(speakerLabelRingShowsPercent(c.text, c.allowsText), c.percent);
    }
}
