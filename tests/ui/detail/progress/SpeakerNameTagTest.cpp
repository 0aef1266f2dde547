// The speaker name tag offscreen: its dot, name, spacing and padding, one
// line, and one element for the screen reader that says the name.
#include "ProgressViewsHarness.h"

#include <QFont>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TagRig : ProgressViewHarness {
    explicit TagRig(const QString& name) {
        loadUi(u"speakerview/SpeakerNameTag.qml"_s, {{u"name"_s, name}, {u"color"_s, QColor(200, 30, 90)}});
    }
    // The tag's first part.
    QQuickItem* dot() const { return root() && !root()->childItems().isEmpty() ? root()->childItems().front() : nullptr; }
};

} // namespace

TEST(SpeakerNameTag, aDotOfTheSpeakersColourBeforeTheNameOnOneLine) {
    TagRig rig(u"Ada"_s);
    QQuickItem* dot = rig.dot();
    QQuickItem* name = rig.item(u"speakerNameTagName"_s);
    ASSERT_TRUE(dot && name);
    ASSERT_NE(dot, name);
    EXPECT_DOUBLE_EQ(dot->width(), 7);
    EXPECT_DOUBLE_EQ(dot->height(), 7);
    EXPECT_EQ(dot->property("color").value<QColor>(), QColor(200, 30, 90));
    EXPECT_DOUBLE_EQ(name->x() - (dot->x() + dot->width()), 5);
    const QFont font = name->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(rig.root()->implicitHeight(), name->height() + 4) << "2 points above and below";
    EXPECT_NEAR(dot->y() + dot->height() / 2, name->y() + name->height() / 2, 0.5);

    const double oneLine = rig.root()->implicitHeight();
    rig.setRootProperty("name", u"Ada\nLovelace"_s);
    EXPECT_DOUBLE_EQ(rig.root()->implicitHeight(), oneLine);

    // One element says the name; the dot says nothing.
    int named = 0;
    for (QAccessibleInterface* element : rig.spokenElements()) {
        if (element->text(QAccessible::Name).contains(u"Ada"_s))
            ++named;
        EXPECT_NE(element->object(), dot);
    }
    EXPECT_EQ(named, 1);
}
