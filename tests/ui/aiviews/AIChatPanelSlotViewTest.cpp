// The panel's place beside the transcript on the offscreen platform, over
// the real chat: an opening shows the chat's own view for that opening's
// state, its close button closes the panel, its way to the models asks for
// the model page, and the next opening brings a fresh view and state.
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

using namespace Qt::Literals::StringLiterals;

namespace {

struct PanelSlotView : QuickViewHarness {
    PanelSlotView() {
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
        loadUi(u"aichat/AIChatPanelSlot.qml"_s, {{u"host"_s, QVariant::fromValue(host.get())}}, QSize(428, 600));
    }
    ~PanelSlotView() { view.reset(); }

    // The chat's view that shows, once the slide has ended.
    QQuickItem* openPanel() {
        host->pressEntry();
        EXPECT_TRUE(spinUntil([&] { return root()->property("reveal").toDouble() == 1.0; }));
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
