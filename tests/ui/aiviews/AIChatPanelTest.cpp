#include "AIChatRig.h"

#include "ui/aichat/AIChatTurnsModel.h"
#include "ui/view/ListViewRows.h"
#include "ui/view/QuickViewHarness.h"

#include "support/QuickItemSearch.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The panel on the offscreen platform over the rig's chat, its rows
// watched by the model tester.
struct PanelView : QuickViewHarness {
    explicit PanelView(AIChatRig& rig, bool reduceMotion = false) : chat(rig.panel()) {
        display.setReduceMotion(reduceMotion);
        tester = std::make_unique<QAbstractItemModelTester>(chat->turns(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        loadUi(u"aichat/TranscriptAIChatView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(chat.get())}},
               QSize(420, 640));
    }
    ~PanelView() { view.reset(); }

    bool activate() {
        view->requestActivate();
        return QTest::qWaitForWindowActive(view.get(), kHangBoundMs);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(view.get(), key, modifiers);
        settle();
    }
    void clickCentre(QQuickItem* target) {
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
        settle();
    }
    QString focusedName() const {
        for (QQuickItem* at = view->activeFocusItem(); at; at = at->parentItem()) {
            if (!at->objectName().isEmpty())
                return at->objectName();
        }
        return u"<none>"_s;
    }
    // Whether any item of that name shows (rows repeat their parts).
    bool anyShows(const QString& name) const {
        for (QQuickItem* found : items(name)) {
            if (found->isVisible() && found->opacity() > 0 && found->width() > 0 && found->height() > 0)
                return true;
        }
        return false;
    }
    bool waitFor(const std::function<bool()>& done) {
        const bool reached = spinUntil(done);
        settle();
        return reached;
    }

    std::unique_ptr<TranscriptAIChatViewModel> chat;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

QVariant roleOf(const TranscriptAIChatViewModel& chat, int row, AIChatTurnsModel::Role role) {
    return chat.turns()->data(chat.turns()->index(row), role);
}

// Two stored replies, "A" and "B", in the note; their ids.
std::pair<QUuid, QUuid> storeTwoReplies(AIChatRig& rig) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    rig.note->setAiChatHistory(QList<AIMessage>{{a, AIMessage::Role::assistant, u"A"_s, 1},
                                                {b, AIMessage::Role::assistant, u"B"_s, 2}});
    return {a, b};
}

} // namespace

// A note without a chat, a model active: header, chips on, the empty state
// and the question field; without a model the chips turn grey and off and
// the way to the model page stands in the conversation's place.
TEST(TranscriptAIChatView, showsTheEmptyChatOrTheWayToAModel) {
    AIChatRig rig;
    PanelView v(rig);
    EXPECT_TRUE(v.shows(u"aiChatEmptyState"_s));
    EXPECT_TRUE(v.shows(u"aiChatInputBar"_s));
    EXPECT_FALSE(v.shows(u"aiChatNeedsModel"_s));
    for (const QString& chip : {u"aiChatChip_0"_s, u"aiChatChip_1"_s, u"aiChatChip_2"_s})
        EXPECT_TRUE(v.shown(chip)->isEnabled()) << chip.toStdString();

    rig.manager->clearSelection();
    v.settle();
    EXPECT_TRUE(v.shows(u"aiChatNeedsModel"_s));
    EXPECT_FALSE(v.shows(u"aiChatList"_s));
    EXPECT_FALSE(v.shows(u"aiChatInputBar"_s));
    QQuickItem* chip = v.shown(u"aiChatChip_0"_s);
    ASSERT_TRUE(chip);
    EXPECT_FALSE(chip->isEnabled());
    v.clickCentre(chip);
    EXPECT_FALSE(v.chat->isStreaming());
    EXPECT_TRUE(rig.history().isEmpty());

    QSignalSpy opened(v.root(), SIGNAL(openLanguageModelsRequested()));
    v.clickCentre(v.shown(u"aiChatOpenSettings"_s));
    EXPECT_EQ(opened.count(), 1);
}

// A chip sends its question; the list ends with the placeholder until text
// comes, then with the partial reply (no copy button, hover ignored), and
// the stored reply takes the row's place with its copy row. The chips are
// off while the reply streams.
TEST(TranscriptAIChatView, aReplyGrowsFromThePlaceholderToAStoredTurn) {
    AIChatRig rig;
    ChatSeam::shared().reset(std::vector<QByteArray>{QByteArray(30, 'b'), "ccc"});
    // Held before its first piece: what the list shows until text comes.
    ChatSeam::shared().holdStart();
    PanelView v(rig);

    v.clickCentre(v.shown(u"aiChatChip_0"_s));
    ASSERT_TRUE(v.chat->isStreaming());
    EXPECT_TRUE(rig.history().value(0).content.startsWith(u"Summarize"_s));
    EXPECT_TRUE(v.anyShows(u"aiChatGenerating"_s));
    EXPECT_FALSE(v.shows(u"aiChatEmptyState"_s));
    EXPECT_FALSE(v.shown(u"aiChatChip_1"_s)->isEnabled());
    EXPECT_EQ(v.chat->turns()->count(), 2);
    EXPECT_TRUE(roleOf(*v.chat, 1, AIChatTurnsModel::IsPlaceholderRole).toBool());

    ChatSeam::shared().releaseStart();
    ASSERT_TRUE(v.waitFor([&] { return !v.chat->streamingText().isEmpty(); }));
    EXPECT_FALSE(v.anyShows(u"aiChatGenerating"_s));
    EXPECT_FALSE(roleOf(*v.chat, 1, AIChatTurnsModel::IsPlaceholderRole).toBool());
    EXPECT_FALSE(roleOf(*v.chat, 1, AIChatTurnsModel::IsStoredReplyRole).toBool());
    EXPECT_EQ(roleOf(*v.chat, 1, AIChatTurnsModel::ContentRole).toString(), QString(12, u'b'));
    EXPECT_FALSE(v.anyShows(u"aiChatCopyButton"_s));
    v.chat->handleRowHover(true, false, QString());
    EXPECT_FALSE(v.chat->hoveredAssistantID().has_value());

    ChatSeam::shared().openAllGates();
    ASSERT_TRUE(v.waitFor([&] { return !v.chat->isStreaming(); }));
    EXPECT_EQ(v.chat->turns()->count(), 2);
    EXPECT_TRUE(roleOf(*v.chat, 1, AIChatTurnsModel::IsStoredReplyRole).toBool());
    EXPECT_EQ(roleOf(*v.chat, 1, AIChatTurnsModel::TurnIdRole).toString(),
              rig.history().value(1).id.toString(QUuid::WithoutBraces));
    QQuickItem* copy = firstItemWhere(v.view->contentItem(), [](QQuickItem* item) {
        return item->objectName() == u"aiChatCopyButton"_s && item->isVisible();
    });
    ASSERT_TRUE(copy);
    // Hidden until the pointer comes.
    EXPECT_EQ(copy->opacity(), 0);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(v.shown(u"aiChatChip_1"_s)->isEnabled());
}

// A reopened panel shows what the note stores.
TEST(TranscriptAIChatView, aReopenedPanelShowsTheStoredTurns) {
    AIChatRig rig;
    const QList<AIMessage> stored{{QUuid::createUuid(), AIMessage::Role::user, u"Who writes the notes?"_s, 1},
                                  {QUuid::createUuid(), AIMessage::Role::assistant,
                                   u"## Notes\n- **Anna** writes them\n\n<b>not bold</b>"_s, 2}};
    rig.note->setAiChatHistory(stored);
    PanelView v(rig);
    EXPECT_FALSE(v.shows(u"aiChatEmptyState"_s));
    EXPECT_TRUE(v.shows(u"aiChatQuestionBubble"_s));
    EXPECT_TRUE(v.shows(u"aiChatReplyBubble"_s));
    QQuickItem* question = v.shown(u"aiChatQuestionBubble"_s);
    QQuickItem* reply = v.shown(u"aiChatReplyBubble"_s);
    // The question stands against the trailing edge, the reply against the leading one.
    EXPECT_GT(question->mapToScene({}).x(), reply->mapToScene({}).x());
    EXPECT_NEAR(question->mapToScene({question->width(), 0}).x(), 420 - 12, 1);
    // The reply reads rendered, its markup gone and its HTML left as text.
    QQuickItem* rendered = v.shown(u"simpleMarkdownText"_s);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->property("text").toString(), u"Notes\n\n\u2022 Anna writes them\n\n<b>not bold</b>"_s);
}

// "Copy as Text" gives the reply as it reads, trimmed; "Copy as Markdown"
// and a question's copy give the stored text unchanged.
TEST(TranscriptAIChatView, copiesAsTextTrimAndAsMarkdownKeepEverything) {
    AIChatRig rig;
    PanelView v(rig);
    const QString reply = u"  The plan is **set**.\n"_s;
    v.chat->copyAsPlainText(reply);
    EXPECT_EQ(rig.harness.pasteboard.string(), u"The plan is set."_s);
    v.chat->copyToPasteboard(reply);
    EXPECT_EQ(rig.harness.pasteboard.string(), reply);
    v.chat->copyAsPlainText(u" \n\t"_s);
    EXPECT_EQ(rig.harness.pasteboard.string(), QString());
}

// The copied mark holds for 1.2 s after the click that set it: a second
// click on the same reply does not extend it, and a click on another reply
// takes it at once.
TEST(TranscriptAIChatView, theCopiedMarkFollowsTheLastCopiedReply) {
    AIChatRig rig;
    const auto [a, b] = storeTwoReplies(rig);
    PanelView v(rig);
    const QString aText = a.toString(QUuid::WithoutBraces);
    const QString bText = b.toString(QUuid::WithoutBraces);

    v.chat->copyReply(u"A"_s, aText);
    EXPECT_EQ(v.chat->copiedAssistantID(), a);
    EXPECT_TRUE(roleOf(*v.chat, 0, AIChatTurnsModel::IsCopiedRole).toBool());
    rig.harness.clock.advance(std::chrono::milliseconds(500));
    v.chat->copyReply(u"A"_s, aText);
    rig.harness.clock.advance(std::chrono::milliseconds(699));
    EXPECT_EQ(v.chat->copiedAssistantID(), a);
    rig.harness.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(v.chat->copiedAssistantID(), std::nullopt);
    EXPECT_FALSE(roleOf(*v.chat, 0, AIChatTurnsModel::IsCopiedRole).toBool());
    rig.harness.clock.advance(std::chrono::milliseconds(1'000));

    v.chat->copyReply(u"A"_s, aText);
    rig.harness.clock.advance(std::chrono::milliseconds(300));
    v.chat->copyReply(u"B"_s, bText);
    EXPECT_EQ(v.chat->copiedAssistantID(), b);
    EXPECT_FALSE(roleOf(*v.chat, 0, AIChatTurnsModel::IsCopiedRole).toBool());
    EXPECT_TRUE(roleOf(*v.chat, 1, AIChatTurnsModel::IsCopiedRole).toBool());
    // A's wait ends and leaves B's mark.
    rig.harness.clock.advance(std::chrono::milliseconds(900));
    EXPECT_EQ(v.chat->copiedAssistantID(), b);
    rig.harness.clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(v.chat->copiedAssistantID(), std::nullopt);
    EXPECT_EQ(rig.harness.pasteboard.string(), u"B"_s);
}

// Moving straight from one reply to the next shows the next one's copy
// button whichever of the leave and the enter comes first.
TEST(TranscriptAIChatView, hoverHandsOverFromOneReplyToTheNext) {
    AIChatRig rig;
    const auto [a, b] = storeTwoReplies(rig);
    PanelView v(rig);
    const QString aText = a.toString(QUuid::WithoutBraces);
    const QString bText = b.toString(QUuid::WithoutBraces);
    v.chat->handleRowHover(true, true, aText);
    v.chat->handleRowHover(true, true, bText);
    v.chat->handleRowHover(false, true, aText);
    EXPECT_EQ(v.chat->hoveredAssistantID(), b);
    v.chat->handleRowHover(false, true, bText);
    v.chat->handleRowHover(true, true, aText);
    EXPECT_EQ(v.chat->hoveredAssistantID(), a);
    v.settle();
    QList<QQuickItem*> buttons = v.items(u"aiChatCopyButton"_s);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->opacity() + buttons[1]->opacity(), 1);
    // A question is no reply: its hover changes nothing.
    v.chat->handleRowHover(false, false, aText);
    EXPECT_EQ(v.chat->hoveredAssistantID(), a);
}

// While a reply streams the list follows it once per 40 characters: 39 to
// 40 scrolls, 40 to 79 does not.
TEST(TranscriptAIChatView, aStreamingReplyIsFollowedEveryFortyCharacters) {
    AIChatRig rig;
    // The service holds back 18 characters: the panel sees 39, then 40, then 79.
    ChatSeam::shared().reset(std::vector<QByteArray>{QByteArray(57, 'x'), "x", QByteArray(39, 'x')});
    PanelView v(rig);
    QSignalSpy scrolls(v.chat.get(), &TranscriptAIChatViewModel::scrollToBottomRequested);
    v.chat->send(u"Summarize"_s);
    ASSERT_TRUE(v.waitFor([&] { return v.chat->streamingText().size() == 39; }));
    const qsizetype at39 = scrolls.count();
    ChatSeam::shared().openGate();
    ASSERT_TRUE(v.waitFor([&] { return v.chat->streamingText().size() == 40; }));
    EXPECT_EQ(scrolls.count(), at39 + 1);
    ChatSeam::shared().openGate();
    ASSERT_TRUE(v.waitFor([&] { return v.chat->streamingText().size() == 79; }));
    EXPECT_EQ(scrolls.count(), at39 + 1);
    ChatSeam::shared().openAllGates();
    ASSERT_TRUE(v.waitFor([&] { return !v.chat->isStreaming(); }));
    EXPECT_GT(scrolls.count(), at39 + 1);
    EXPECT_GT(v.shown(u"aiChatList"_s)->property("scrolls").toInt(), 0);
}

// Tab walks close, chips, bubbles, the field and the send button with a
// ring on each; Return in the field sends; the menu key opens a bubble's
// copies.
TEST(TranscriptAIChatView, theKeyboardReachesEveryControlAndSends) {
    AIChatRig rig;
    rig.note->setAiChatHistory(QList<AIMessage>{{QUuid::createUuid(), AIMessage::Role::user, u"Q"_s, 1},
                                                {QUuid::createUuid(), AIMessage::Role::assistant, u"R"_s, 2}});
    ChatSeam::shared().reset("fine");
    PanelView v(rig);
    ASSERT_TRUE(v.activate());
    QStringList walk;
    for (int i = 0; i < 7; ++i) {
        v.press(Qt::Key_Tab);
        walk.append(v.focusedName());
        QQuickItem* focused = v.view->activeFocusItem();
        const bool ringShows = firstItemWhere(v.view->contentItem(), [&](QQuickItem* ring) {
            if (ring->objectName() != u"focusRing"_s || !ring->isVisible())
                return false;
            for (QQuickItem* at = focused; at; at = at->parentItem()) {
                if (at == ring->parentItem())
                    return true;
            }
            return false;
        }) != nullptr;
        EXPECT_TRUE(ringShows) << walk.constLast().toStdString();
    }
    EXPECT_EQ(walk, (QStringList{u"aiChatClose"_s, u"aiChatChip_0"_s, u"aiChatChip_1"_s, u"aiChatChip_2"_s,
                                 u"aiChatQuestionBubble"_s, u"aiChatReplyBubble"_s, u"aiChatInput"_s}));
    for (const QChar c : u"What next?"_s)
        QTest::keyClick(v.view.get(), c.toLatin1());
    v.settle();
    EXPECT_EQ(v.chat->draft(), u"What next?"_s);
    v.press(Qt::Key_Tab);
    EXPECT_EQ(v.focusedName(), u"aiChatSendButton"_s);
    v.press(Qt::Key_Backtab);
    v.press(Qt::Key_Return);
    EXPECT_TRUE(v.chat->isStreaming());
    EXPECT_TRUE(v.chat->draft().isEmpty());
    EXPECT_EQ(rig.history().value(2).content, u"What next?"_s);
    QQuickItem* send = v.shown(u"aiChatSendButton"_s);
    EXPECT_TRUE(send->isEnabled());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(send);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Stop"_s);
    ChatSeam::shared().openAllGates();
    ASSERT_TRUE(v.waitFor([&] { return !v.chat->isStreaming(); }));

    v.shown(u"aiChatReplyBubble"_s)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Menu);
    QObject* menu = v.root()->findChild<QObject*>(u"aiChatBubbleMenu"_s);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("opened").toBool());
    v.press(Qt::Key_Down);
    v.press(Qt::Key_Return);
    EXPECT_EQ(rig.harness.pasteboard.string(), u"R"_s);
}

// Tab goes from a reply into its links, in reading order, and on to the
// question field, and Shift+Tab back through them to the reply and the
// question; the screen reader finds the links below the reply.
TEST(TranscriptAIChatView, tabReachesTheLinksInsideAReply) {
    AIChatRig rig;
    rig.note->setAiChatHistory(QList<AIMessage>{
        {QUuid::createUuid(), AIMessage::Role::user, u"Where?"_s, 1},
        {QUuid::createUuid(), AIMessage::Role::assistant,
         u"See [the notes](https://example.com/notes) and [the plan](https://example.com/plan)."_s, 2}});
    PanelView v(rig);
    ASSERT_TRUE(v.activate());
    QQuickItem* bubble = v.shown(u"aiChatReplyBubble"_s);
    QQuickItem* bubbleRing = firstItemWhere(bubble, [&](QQuickItem* ring) {
        return ring->objectName() == u"focusRing"_s && ring->parentItem() == bubble;
    });
    ASSERT_TRUE(bubbleRing);
    v.shown(u"aiChatQuestionBubble"_s)->forceActiveFocus(Qt::TabFocusReason);
    QStringList walk;
    QList<QQuickItem*> reached;
    // One ring at a time: the bubble's while the bubble itself has the
    // keyboard, a link's while the link has it.
    QList<bool> bubbleRingShown;
    for (int i = 0; i < 4; ++i) {
        v.press(Qt::Key_Tab);
        walk.append(v.focusedName());
        reached.append(v.view->activeFocusItem());
        bubbleRingShown.append(bubbleRing->isVisible());
    }
    EXPECT_EQ(walk, (QStringList{u"aiChatReplyBubble"_s, u"simpleMarkdownLink"_s, u"simpleMarkdownLink"_s,
                                 u"aiChatInput"_s}));
    EXPECT_EQ(bubbleRingShown, (QList<bool>{true, false, false, false}));
    ASSERT_NE(reached[1], reached[2]);

    // Shift+Tab goes back the same way, through the reply's bubble.
    QList<QQuickItem*> back;
    QList<bool> bubbleRingShownBack;
    for (int i = 0; i < 4; ++i) {
        v.press(Qt::Key_Backtab);
        back.append(v.view->activeFocusItem());
        bubbleRingShownBack.append(bubbleRing->isVisible());
    }
    EXPECT_EQ(back, (QList<QQuickItem*>{reached[2], reached[1], reached[0], v.shown(u"aiChatQuestionBubble"_s)}));
    EXPECT_EQ(bubbleRingShownBack, (QList<bool>{false, false, true, false}));

    QAccessibleInterface* reply = QAccessible::queryAccessibleInterface(bubble);
    ASSERT_TRUE(reply);
    QStringList linkNames;
    for (int i = 0; i < reply->childCount(); ++i) {
        if (QAccessibleInterface* child = reply->child(i); child && child->role() == QAccessible::Link)
            linkNames.append(child->text(QAccessible::Name));
    }
    EXPECT_EQ(linkNames, (QStringList{u"the notes"_s, u"the plan"_s}));
}

// A long conversation as the list scrolls: a turn the list makes has its
// height at once. The list has spacing between its turns, which with turns
// that grew once placed could keep it laying itself out for ever (see
// ListViewRows).
TEST(TranscriptAIChatView, aTurnHasItsHeightAsSoonAsTheListMakesIt) {
    AIChatRig rig;
    QList<AIMessage> stored;
    for (int turn = 0; turn < 60; ++turn) {
        const bool reply = turn % 2 == 1;
        stored.append({QUuid::createUuid(), reply ? AIMessage::Role::assistant : AIMessage::Role::user,
                       (reply ? u"- **Anna** writes the notes, and the minutes too. "_s
                              : u"Who writes the notes this week? "_s).repeated(1 + turn % 4),
                       double(turn + 1)});
    }
    rig.note->setAiChatHistory(stored);
    // Without motion, the scroll to the conversation's end as the panel
    // opens is over at once.
    PanelView v(rig, true);
    QQuickItem* list = v.shown(u"aiChatList"_s);
    ASSERT_TRUE(v.waitFor([list] { return list->property("scrolls").toInt() > 0; }));
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    v.settle();
    const ListViewRows rows(list);
    EXPECT_EQ(rows.rowsNotAsMade([&] { v.settle(); }), QStringList());
    EXPECT_TRUE(list->property("atYEnd").toBool()) << "paged to the end";
}
