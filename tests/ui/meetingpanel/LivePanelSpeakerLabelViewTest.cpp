// The speaker chip offscreen: the dot in the tone the rule names, resolved
// in the window's appearance, and the chip's measures.
#include "support/PrintTo.h"
#include "ui/meetingpanel/LivePanelSpeakerLabel.h"
#include "ui/view/QuickViewHarness.h"

#include <QJSValue>
#include <QQmlContext>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Loads one host scene with several chips in it, which the tests tell apart by object name.
struct ChipView : QuickViewHarness {
    ChipView() { load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ChipHost.qml"))); }

    // The parts carry the same object names in every chip, so the search starts from one chip and
    // not from the root. A null chip gives null as well, with the failure naming the part that was
    // sought.
    static QQuickItem* part(QQuickItem* chip, const QString& name) {
        auto* found = chip ? chip->findChild<QQuickItem*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
};

using Tone = LivePanelSpeakerDot::Tone;

} // namespace

// The view's enumeration is read by the rule's order.
TEST(LivePanelSpeakerLabelView, declaresTheTonesInTheRulesOrder) {
    // The two enumerations are tied together by number alone. If one were reordered without the
    // other, a dot would be painted in another tone's colour with no error to show for it.
    ChipView v;
    const QJSValue tones = v.root()->property("tones").value<QJSValue>();
    EXPECT_EQ(tones.property(0).toInt(), static_cast<int>(Tone::accent));
    EXPECT_EQ(tones.property(1).toInt(), static_cast<int>(Tone::palette));
    EXPECT_EQ(tones.property(2).toInt(), static_cast<int>(Tone::secondaryText));
}

TEST(LivePanelSpeakerLabelView, drawsEachDotInItsToneInBothAppearances) {
    ChipView v;
    struct Case {
        QString chip;
        LivePanelSpeakerDot dot;
    };
    // The expected dot comes from the C++ rule, so this checks that the view agrees with the rule
    // and not which tone a speaker ought to have. The three rows reach the accent, palette and
    // secondary text tones in turn.
    const Case cases[] = {
        {u"chipMe"_s, LivePanelSpeakerLabel::dot(SpeakerLabel::me())},
        {u"chipNamed"_s, LivePanelSpeakerLabel::dot(SpeakerLabel::remote(u"abc"_s))},
        {u"chipOthers"_s, LivePanelSpeakerLabel::dot(SpeakerLabel::remote())},
    };
    for (bool dark : {false, true}) {
        v.setDark(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.chip.toStdString() << (dark ? " dark" : " light"));
            QQuickItem* dot = ChipView::part(v.item(c.chip), u"livePanelSpeakerDot"_s);
            ASSERT_NE(dot, nullptr);
            // rgba() reduces both colours to 8 bits a channel, which leaves out small differences
            // in precision between a QML colour and the C++ one.
            EXPECT_EQ(dot->property("color").value<QColor>().rgba(), c.dot.color().resolved(dark).rgba());
        }
    }
}

TEST(LivePanelSpeakerLabelView, startsItsDotAtTheLeadingEdgeWithTheCapsuleInTheMargin) {
    ChipView v;
    QQuickItem* chip = v.item(u"chipOthers"_s);
    ASSERT_NE(chip, nullptr);
    QQuickItem* capsule = ChipView::part(chip, u"livePanelSpeakerCapsule"_s);
    QQuickItem* dot = ChipView::part(chip, u"livePanelSpeakerDot"_s);
    QQuickItem* name = ChipView::part(chip, u"livePanelSpeakerName"_s);
    ASSERT_TRUE(capsule && dot && name);
    EXPECT_DOUBLE_EQ(dot->x(), 0);
    EXPECT_DOUBLE_EQ(dot->width(), 6);
    EXPECT_DOUBLE_EQ(dot->height(), 6);
    // The name begins after the 6 points of the dot and a gap of 5.
    EXPECT_DOUBLE_EQ(name->x(), 11);
    // The capsule reaches 7 points to the left of the chip, so its padding takes no space in the
    // layout and the dot lines up with whatever starts at the same edge.
    EXPECT_DOUBLE_EQ(capsule->x(), -7);
    // Left padding, dot, gap, name and right padding. A name 40 points wide gives a capsule of 65,
    // which ends 58 points from the chip's leading edge.
    EXPECT_DOUBLE_EQ(capsule->width(), 7 + 6 + 5 + name->width() + 7);
    EXPECT_DOUBLE_EQ(chip->height(), name->implicitHeight() + 4);
    EXPECT_DOUBLE_EQ(capsule->height(), chip->height());
    // Half the height rounds the ends fully, whatever height the font gives the name.
    EXPECT_DOUBLE_EQ(capsule->property("radius").toDouble(), chip->height() / 2);
    // The dot is only a colour beside the name, so a screen reader passes over it.
    EXPECT_TRUE(QQmlProperty(dot, u"Accessible.ignored"_s, qmlContext(dot)).read().toBool());
}

TEST(LivePanelSpeakerLabelView, showsANameAsPlainTextOnOneLine) {
    ChipView v;
    QQuickItem* markup = ChipView::part(v.item(u"chipMarkup"_s), u"livePanelSpeakerName"_s);
    ASSERT_NE(markup, nullptr);
    // 0 is Qt::PlainText. With automatic detection, the tags in this name would be taken for
    // markup and vanish from the chip.
    EXPECT_EQ(markup->property("textFormat").toInt(), 0);
    EXPECT_EQ(markup->property("text").toString(), u"<b>Bo</b>"_s);
    QQuickItem* narrow = ChipView::part(v.item(u"chipNarrow"_s), u"livePanelSpeakerName"_s);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->property("lineCount").toInt(), 1);
    // One line alone could also mean that the name happened to fit; being truncated as well shows
    // that it was too long and was cut instead of wrapped.
    EXPECT_TRUE(narrow->property("truncated").toBool());
}
