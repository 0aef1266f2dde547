#pragma once

#include "XvfbGui.h"

#include "library/record/Message.h"
#include "support/XTestKeyTaps.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"
#include "ui/view/QuickViewHarness.h"
#include "support/HangBound.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// The nearest item with an object name, from the one that has the keyboard,
// passing over the names given (a button's inner press area, say).
inline QString focusedItemName(QQuickWindow& window, const QStringList& passedOver = {}) {
    for (QQuickItem* item = window.activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty() && !passedOver.contains(item->objectName()))
            return item->objectName();
    }
    return {};
}

// A note's page in a real window on the test's own X server, with the
// user's keyboard as another client that posts through XTEST. `Fixture`
// makes the page's view model (`page(note)`) over the app-wide state.
template <class Fixture>
class DetailPageWindowTest : public ::testing::Test, public Fixture, public QuickViewHarness {
protected:
    void SetUp() override {
        if (!xvfbAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        keyboard = std::make_unique<XTestKeyboard>(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    }
    void TearDown() override {
        if (view)
            view->removeEventFilter(&releases);
        view.reset();
    }

    // The page of the note in an active window of 900 by 600; the page has
    // appeared and its first turn has run.
    DetailedTranscriptionViewModel& showPage(const std::shared_ptr<Message>& note) {
        DetailedTranscriptionViewModel& shown = this->page(note);
        loadUi(QStringLiteral("detail/DetailedTranscriptionView.qml"),
               {{QStringLiteral("viewModel"), QVariant::fromValue(&shown)}}, QSize(900, 600));
        view->installEventFilter(&releases);
        view->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get(), kHangBoundMs));
        shown.appeared();
        this->harness.clock.advance(0.0);
        settle();
        return shown;
    }

    // A key as the user's keyboard sends it, `held` down around it. Returns
    // once the window has had every release, so that what the key did (or
    // did not do) can be read at once.
    void tap(quint8 key, std::initializer_list<quint8> held = {}) {
        EXPECT_TRUE(tapKeyAndAwaitReleases(*keyboard, [this] { return releases.count; }, key, held))
            << "the window never had the key";
        settle();
    }

    // The named item, which must exist.
    QQuickItem* named(const QString& name) {
        QQuickItem* found = view->findChild<QQuickItem*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    KeyReleaseCounter releases;
    std::unique_ptr<XTestKeyboard> keyboard;
};
