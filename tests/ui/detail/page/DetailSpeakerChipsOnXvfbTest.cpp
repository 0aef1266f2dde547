// The speaker view's chip bar in a real window on the test's own X server:
// a chip opens its rename popover (Return saves, Escape cancels), a "Same
// person as" row merges once the popover has gone, a block of uncertain
// remote speech is handed to a speaker, the chips read to the screen reader
// and take the keyboard; drawn light, dark and with increased contrast.
#include "DetailPageWindow.h"
#include "DetailSpeakersFixture.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "support/PrintTo.h"
#include "support/QtMessageCapture.h"
#include "support/QuickItemSearch.h"
#include "support/SpinUntil.h"
#include "ui/detail/DetailPageSpeakers.h"
#include "ui/speakerview/SpeakerChipEdits.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class DetailSpeakerChipsOnXvfb : public DetailPageWindowTest<DetailSpeakersFixture> {
protected:
    // One block per entry, two seconds a piece, keyed as the alignment keys
    // its pieces.
    std::shared_ptr<Message> chipNote(const QList<std::pair<QString, QStringList>>& blocks) {
        QList<DiarizationManagerAlignedSegment> pieces;
        QList<SpeakerTurn> turns;
        QStringList paragraphs;
        for (const auto& [speaker, texts] : blocks) {
            const double start = pieces.size() * 2.0;
            for (const QString& text : texts) {
                const qint64 id = pieces.size();
                pieces.append(DiarizationManagerAlignedSegment{id, speaker, speaker, u"aligned:%1"_s.arg(id), text,
                                                               id * 2.0, id * 2.0 + 2});
            }
            turns.append(SpeakerTurn{QUuid::createUuid(), speaker, start, pieces.size() * 2.0});
            paragraphs.append(texts.join(u' '));
        }
        harness.speakerAlignment.blocksOtherwise = pieces;
        harness.speakerAlignment.appliesOverrides = true;
        const std::shared_ptr<Message> note = addNote(paragraphs.join(u"\n\n"_s));
        note->setTitle(u"Chip bar"_s);
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:30.000] Chip bar."_s);
        note->setSpeakerTurns(turns);
        return note;
    }

    std::shared_ptr<Message> threeSpeakers() {
        auto note = chipNote({{u"S1"_s, {u"Welcome to the spring planning."_s, u"We have three topics."_s}},
                              {u"S2"_s, {u"I can start with the budget."_s}},
                              {u"__mq_me"_s, {u"Please keep it short."_s}},
                              {u"S3"_s, {u"Sounds good to me."_s}}});
        note->setSpeakerNames(QMap<QString, QString>{
            {u"S2"_s, u"Beatrice <b>Marsh</b>-Okonkwo of the Regional Planning Office"_s}});
        return note;
    }

    DetailedTranscriptionViewModel& show(const std::shared_ptr<Message>& note) {
        showsSpeakerView = true;
        DetailedTranscriptionViewModel& shown = showPage(note);
        runTurns();
        settle();
        EXPECT_TRUE(spinUntil([&] { return first(u"speakerChip.S1"_s) != nullptr; }));
        return shown;
    }

    QQuickItem* first(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    void click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        settle();
    }
    void type(const char* text) {
        for (const char* at = text; *at; ++at)
            QTest::keyClick(view.get(), *at);
        settle();
    }
    bool popoverShown(const QString& part) {
        QQuickItem* item = first(part);
        return item && item->isVisible();
    }
    void shoot(const QString& name) {
        for (const bool dark : {false, true}) {
            setDark(dark);
            settle();
            saveScreenshot(view->grabWindow(), name + (dark ? u"-dark"_s : u"-light"_s));
        }
        setDark(false);
    }
};

} // namespace

TEST_F(DetailSpeakerChipsOnXvfb, chipRenamesWithReturnCancelsWithEscapeAndMergesAfterClose) {
    const std::shared_ptr<Message> note = threeSpeakers();
    DetailedTranscriptionViewModel& shown = show(note);
    for (const QString& id : {u"S1"_s, u"S2"_s, u"__mq_me"_s, u"S3"_s})
        EXPECT_NE(first(u"speakerChip."_s + id), nullptr) << id.toStdString();
    EXPECT_NE(first(u"speakerChipBar.rerun"_s), nullptr);

    // The chip's name is its label, with the rename as its hint; a long
    // name is cut at 220 points.
    QQuickItem* chip = first(u"speakerChip.S2"_s);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(chip);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Button);
    EXPECT_EQ(reader->text(QAccessible::Name), u"Beatrice <b>Marsh</b>-Okonkwo of the Regional Planning Office"_s);
    EXPECT_EQ(reader->text(QAccessible::Description), SpeakerChipEdits::renameHelp());
    EXPECT_LE(chip->width(), 220);

    // A click opens the popover over an empty field; typed text and Return
    // save the name, which the chip and the toast show.
    click(first(u"speakerChip.S1"_s));
    ASSERT_TRUE(spinUntil([&] { return popoverShown(u"speakerRenameField"_s); }));
    QQuickItem* field = first(u"speakerRenameField"_s);
    EXPECT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    EXPECT_EQ(field->property("placeholderText").toString(), u"Speaker 1"_s);
    EXPECT_TRUE(popoverShown(u"speakerMerge.S2"_s));
    EXPECT_TRUE(popoverShown(u"speakerMerge.S3"_s));
    EXPECT_EQ(first(u"speakerMerge.__mq_me"_s), nullptr);
    type("Ann");
    settle();
    shoot(u"detail-speaker-rename-popover"_s);
    tap(X11Key::returnKey);
    runTurns();
    EXPECT_EQ(note->speakerNames()->value(u"S1"_s), u"Ann"_s);
    EXPECT_FALSE(popoverShown(u"speakerRenameField"_s));
    EXPECT_EQ(first(u"speakerChip.S1"_s)->property("label").toString(), u"Ann"_s);
    ASSERT_NE(speakerPart, nullptr);
    EXPECT_TRUE(speakerPart->undoToast()->shown());
    // The picture once the toast has faded in.
    EXPECT_TRUE(spinUntil([&] {
        QQuickItem* toast = first(u"speakerUndoToast"_s);
        return toast && !toast->childItems().isEmpty() && toast->childItems().constFirst()->opacity() >= 1;
    }));
    shoot(u"detail-speaker-rename-toast"_s);

    // Escape leaves without saving.
    click(first(u"speakerChip.S3"_s));
    ASSERT_TRUE(spinUntil([&] { return popoverShown(u"speakerRenameField"_s); }));
    type("Cleo");
    tap(X11Key::escape);
    EXPECT_TRUE(spinUntil([&] { return !popoverShown(u"speakerRenameField"_s); }));
    EXPECT_FALSE(note->speakerNames()->contains(u"S3"_s));

    // "Same person as": the popover goes first, then S3 is S1's.
    click(first(u"speakerChip.S3"_s));
    ASSERT_TRUE(spinUntil([&] { return popoverShown(u"speakerMerge.S1"_s); }));
    click(first(u"speakerMerge.S1"_s));
    EXPECT_TRUE(spinUntil([&] {
        runTurns();
        return !shown.speakerTranscript()->chipSpeakerIDs().contains(u"S3"_s);
    }));
    EXPECT_FALSE(popoverShown(u"speakerRenameField"_s));
    ASSERT_TRUE(note->speakerLabelOverrides().has_value());
    EXPECT_EQ(note->speakerLabelOverrides()->constFirst().speakerId, u"S1"_s);
    EXPECT_EQ(speakerPart->undoToast()->undo()->kind.kind, SpeakerEditUndo::Kind::Case::merged);
}

// The keyboard: Space on a chip opens its popover, Escape closes it and
// gives the chip its focus back, with the ring shown.
TEST_F(DetailSpeakerChipsOnXvfb, chipsTakeTheKeyboard) {
    show(threeSpeakers());
    QQuickItem* chip = first(u"speakerChip.S1"_s);
    chip->forceActiveFocus(Qt::TabFocusReason);
    settle();
    tap(X11Key::tab);
    EXPECT_EQ(focusedItemName(*view), u"speakerChip.S2"_s);
    EXPECT_TRUE(first(u"speakerChip.S2"_s)->property("visualFocus").toBool());
    tap(X11Key::space);
    ASSERT_TRUE(spinUntil([&] { return popoverShown(u"speakerRenameField"_s); }));
    tap(X11Key::escape);
    EXPECT_TRUE(spinUntil([&] { return !popoverShown(u"speakerRenameField"_s); }));
    EXPECT_EQ(focusedItemName(*view), u"speakerChip.S2"_s);

    // Increased contrast rings every chip.
    display.setIncreasedContrast(true);
    settle();
    QQuickItem* capsule = firstItemWhere(chip, [](QQuickItem* i) { return i->objectName() == u"speakerChipCapsule"_s; });
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->property("border").value<QObject*>()->property("width").toInt(), 1);
    shoot(u"detail-speaker-chips-contrast"_s);
    display.setIncreasedContrast(false);
}

// The same pick by keyboard alone: Space on the dashed tag opens the
// speakers with the first of them focused, Tab walks them, Return picks.
TEST_F(DetailSpeakerChipsOnXvfb, uncertainRemoteBlockAssignedByKeyboardAlone) {
    const std::shared_ptr<Message> note = chipNote({{u"S1"_s, {u"Can everyone hear me?"_s}},
                                                    {u"__mq_others"_s, {u"Yes, loud and clear."_s}},
                                                    {u"__mq_me"_s, {u"Great, let us start."_s}}});
    DetailedTranscriptionViewModel& shown = show(note);
    QQuickItem* assign = first(u"speakerAssign.1"_s);
    ASSERT_NE(assign, nullptr);
    assign->forceActiveFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(focusedItemName(*view), u"speakerAssign.1"_s);
    tap(X11Key::space);
    ASSERT_TRUE(spinUntil([&] { return popoverShown(u"speakerAssignTarget.S1"_s); }));
    EXPECT_TRUE(spinUntil([&] { return focusedItemName(*view).startsWith(u"speakerAssignTarget."_s); }))
        << focusedItemName(*view).toStdString();
    const QString firstTarget = focusedItemName(*view);
    tap(X11Key::tab);
    EXPECT_TRUE(spinUntil([&] {
        const QString name = focusedItemName(*view);
        return name.startsWith(u"speakerAssignTarget."_s) && name != firstTarget;
    })) << focusedItemName(*view).toStdString();
    const QString picked = focusedItemName(*view).mid(QStringLiteral("speakerAssignTarget.").size());
    tap(X11Key::returnKey);
    EXPECT_TRUE(spinUntil([&] {
        runTurns();
        return !popoverShown(u"speakerAssignTarget.S1"_s) &&
               std::ranges::none_of(shown.speakerTranscript()->blocks(),
                                    [](const auto& block) { return block.speakerId == u"__mq_others"_s; });
    }));
    EXPECT_TRUE(std::ranges::any_of(shown.speakerTranscript()->blocks(),
                                    [&](const auto& block) { return block.speakerId == picked; }));
    EXPECT_TRUE(spinUntil([&] { return view->activeFocusItem() != nullptr; }));
}

// A meeting's uncertain remote block: its dashed tag opens the speakers,
// the local user among them; the pick moves the block once the popover has
// closed.
TEST_F(DetailSpeakerChipsOnXvfb, uncertainRemoteBlockAssignedAfterThePopoverClosed) {
    const std::shared_ptr<Message> note = chipNote({{u"S1"_s, {u"Can everyone hear me?"_s}},
                                                    {u"__mq_others"_s, {u"Yes, loud and clear."_s}},
                                                    {u"__mq_me"_s, {u"Great, let us start."_s}}});
    DetailedTranscriptionViewModel& shown = show(note);
    const QtMessageCapture messages;
    EXPECT_EQ(first(u"speakerChip.__mq_others"_s), nullptr);
    QQuickItem* assign = first(u"speakerAssign.1"_s);
    ASSERT_NE(assign, nullptr);
    ASSERT_TRUE(assign->isVisible());
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(assign);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Heading);
    EXPECT_EQ(reader->text(QAccessible::Description), SpeakerChipEdits::moveBlockText());

    click(assign);
    ASSERT_TRUE(spinUntil([&] { return popoverShown(u"speakerAssignTarget.__mq_me"_s); }));
    EXPECT_TRUE(popoverShown(u"speakerAssignTarget.S1"_s));
    EXPECT_EQ(first(u"speakerAssignTarget.__mq_others"_s), nullptr);
    shoot(u"detail-speaker-assign-popover"_s);
    click(first(u"speakerAssignTarget.S1"_s));
    EXPECT_TRUE(spinUntil([&] {
        runTurns();
        return shown.speakerTranscript()->blocks().size() == 2;
    }));
    EXPECT_FALSE(popoverShown(u"speakerAssignTarget.S1"_s));
    EXPECT_EQ(shown.speakerTranscript()->blocks().first().speakerId, u"S1"_s);
    EXPECT_EQ(speakerPart->undoToast()->undo()->kind.kind, SpeakerEditUndo::Kind::Case::moved);
    // The keyboard focus the popover gave back leaves the handed-away
    // block's button for the head that now stands there, which acts.
    EXPECT_TRUE(spinUntil([&] {
        const QQuickItem* focused = view->activeFocusItem();
        return focused && focused->objectName() == u"speakerRowName"_s;
    })) << focusedItemName(*view).toStdString();
    const QQuickItem* focused = view->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->isVisible());
    EXPECT_TRUE(focused->property("acts").toBool());
    EXPECT_TRUE(focused->activeFocusOnTab());
    for (const QString& part : {u"Binding loop"_s, u"activeFocusOnTab"_s}) {
        const QStringList warned = messages.containing(part);
        EXPECT_TRUE(warned.isEmpty()) << warned.join(u'\n').toStdString();
    }
}
