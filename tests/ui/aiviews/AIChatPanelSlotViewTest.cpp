// The panel's place beside the transcript on the offscreen platform, over
// the real chat: an opening shows the chat's own view for that opening's
// state, its close button closes the panel, its way to the models asks for
// the model page, and the next opening brings a fresh view and state; in a
// row as the page holds it, the first opening shows the conversation's end.
#include "AIChatRig.h"

#include "support/SpinUntil.h"
#include "ui/aichat/AIChatFactory.h"
#include "ui/aichat/AIChatPanelHost.h"
#include "ui/view/QuickViewHarness.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

struct PanelSlotView : QuickViewHarness {
    // In a row as the page holds it, or alone.
    explicit PanelSlotView(bool inARow = false, bool reduceMotion = false) {
        display.setReduceMotion(reduceMotion);
        host = std::make_unique<AIChatPanelHost>(
            AIChatPanelHost::Services{
                .settings = rig.harness.settings,
                .chats = {.modelChosen = [] { return true; },
                          .makeChat = [this](QUuid id, QObject* owner) -> QObject* {
                              return factory.makeAIChat(id, owner);
                          }},
                .entryEnabled = true,
                .openLanguageModels = [this] { ++navigations; },
            },
            rig.note->id());
        if (inARow)
            load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/AIChatPanelSlotHost.qml")),
                 {{u"host"_s, QVariant::fromValue(host.get())}}, QSize(900, 600));
        else
            loadUi(u"aichat/AIChatPanelSlot.qml"_s, {{u"host"_s, QVariant::fromValue(host.get())}}, QSize(428, 600));
    }
    ~PanelSlotView() { view.reset(); }

    QQuickItem* slotItem() const {
        return root()->objectName() == u"aiChatPanelSlot"_s ? root() : item(u"aiChatPanelSlot"_s);
    }
    // The chat's view that shows, once the slide has ended.
    QQuickItem* openPanel() {
        host->pressEntry();
        EXPECT_TRUE(spinUntil([&] { return slotItem()->property("reveal").toDouble() == 1.0; }));
        settle();
        return shown(u"aiChatPanel"_s);
    }

    AIChatRig rig;
    AIChatFactory factory{rig.services()};
    std::unique_ptr<AIChatPanelHost> host;
    int navigations = 0;
};

} // namespace

TEST(AIChatPanelSlotView, eachOpeningShowsTheChatsViewForItsOwnStateAndItsCloseButtonClosesThePanel) {
    PanelSlotView slot;
    EXPECT_FALSE(slot.shows(u"aiChatPanel"_s)) << "nothing before the first opening";
    QQuickItem* panel = slot.openPanel();
    ASSERT_NE(panel, nullptr);
    QPointer<QObject> first = slot.host->chat();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(panel->property("viewModel").value<QObject*>(), first.data());
    EXPECT_DOUBLE_EQ(panel->width(), 420);
    EXPECT_DOUBLE_EQ(slot.root()->implicitWidth(), 428) << "the handle's 8 points, then the panel";
    EXPECT_DOUBLE_EQ(panel->mapToItem(slot.root(), QPointF()).x(), 8);

    // The chat's own way to the models keeps it open.
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "openLanguageModelsRequested"));
    EXPECT_EQ(slot.navigations, 1);
    EXPECT_TRUE(slot.host->showAIPanel());

    QQuickItem* close = slot.shown(u"aiChatClose"_s);
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(slot.view.get(), Qt::LeftButton, {},
                      close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
    EXPECT_FALSE(slot.host->showAIPanel());
    EXPECT_TRUE(spinUntil([&] { return !slot.root()->isVisible(); }));

    QQuickItem* again = slot.openPanel();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(slot.host->chat(), first.data());
    EXPECT_EQ(again->property("viewModel").value<QObject*>(), slot.host->chat());
    EXPECT_FALSE(first.isNull()) << "not before its view has gone";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the state before goes after its view";
    EXPECT_EQ(slot.items(u"aiChatPanel"_s).size(), 1);
}

// The first opening on a note with a conversation: the list is made while
// the panel is still hidden, and shows the conversation's end once it
// opens, its last turn in sight (a short conversation from its start).
TEST(AIChatPanelSlotView, theFirstOpeningShowsTheStoredConversationsEnd) {
    struct Case {
        const char* name;
        int turns;
        bool reduceMotion;
    };
    for (const Case& c : {Case{"short", 2, false}, Case{"long", 40, false}, Case{"long, no motion", 40, true}}) {
        SCOPED_TRACE(c.name);
        PanelSlotView slot(true, c.reduceMotion);
        QList<AIMessage> stored;
        for (int turn = 0; turn < c.turns; ++turn) {
            const bool reply = turn % 2 == 1;
            stored.append({QUuid::createUuid(), reply ? AIMessage::Role::assistant : AIMessage::Role::user,
                           reply ? u"Anna writes them, and the minutes too."_s : u"Who writes the notes?"_s,
                           double(turn + 1)});
        }
        slot.rig.note->setAiChatHistory(stored);
        ASSERT_NE(slot.openPanel(), nullptr);
        QQuickItem* list = slot.shown(u"aiChatList"_s);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(spinUntil([list] { return list->property("scrolls").toInt() > 0; }));
        const auto inSight = [list](QQuickItem* bubble) {
            const QRectF at = bubble->mapRectToItem(list, QRectF(0, 0, bubble->width(), bubble->height()));
            return bubble->isVisible() && at.top() >= 0 && at.bottom() <= list->height();
        };
        // The turns the list has made, from the top.
        const auto made = [&] {
            QList<QQuickItem*> bubbles = slot.items(u"aiChatQuestionBubble"_s) + slot.items(u"aiChatReplyBubble"_s);
            std::sort(bubbles.begin(), bubbles.end(), [list](QQuickItem* a, QQuickItem* b) {
                return a->mapToItem(list, QPointF()).y() < b->mapToItem(list, QPointF()).y();
            });
            return bubbles;
        };
        // The row a bubble stands in: its turn's place in the conversation.
        const auto turnOf = [](QQuickItem* bubble) {
            for (QQuickItem* at = bubble; at; at = at->parentItem()) {
                if (at->property("turnId").isValid())
                    return at->property("index").toInt();
            }
            return -1;
        };
        EXPECT_TRUE(spinUntil([&] {
            const QList<QQuickItem*> bubbles = made();
            return !list->property("moving").toBool() && !bubbles.isEmpty() && inSight(bubbles.back()) &&
                   turnOf(bubbles.back()) == c.turns - 1;
        })) << "contentY " << list->property("contentY").toDouble() << ", content "
            << list->property("contentHeight").toDouble() << ", height " << list->height();
        if (c.turns == 2) {
            const QList<QQuickItem*> bubbles = made();
            ASSERT_EQ(bubbles.size(), 2);
            EXPECT_TRUE(inSight(bubbles.front()));
        }
    }
}
