#include "FooterFakes.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "ui/sidebar/SidebarFeedbackViewModel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Feedback {
    explicit Feedback(bool diagnosticsAvailable = true) {
        diagnostics.available = diagnosticsAvailable;
        pasteboard.setString(u"earlier"_s);
        pasteboard.writes.clear();
    }
    FakePasteboard pasteboard;
    FakeSupportDiagnostics diagnostics;
    FakeClock clock;
    SidebarFeedbackViewModel model{{pasteboard, diagnostics, clock, u"help@murmurscribe.example"_s}};
};

struct CopyCase {
    const char* name;
    std::function<void(SidebarFeedbackViewModel&)> act;
    QString copied;
    QString confirmation;
};

} // namespace

// Every copy clears the clipboard, leaves exactly its text on it as plain
// text and shows its confirmation until 2 s later.
TEST(SidebarFeedbackViewModelTest, eachCopyPutsItsTextOnTheClipboardAndConfirmsForTwoSeconds) {
    const CopyCase cases[] = {
        {"click", [](SidebarFeedbackViewModel& m) { m.copyEmail(); }, u"help@murmurscribe.example"_s,
         u"Email copied"_s},
        {"device info", [](SidebarFeedbackViewModel& m) { m.copyDeviceInfo(); },
         u"context support_entry=sidebar-feedback"_s, u"Copied"_s},
        {"diagnostics", [](SidebarFeedbackViewModel& m) { m.copyDiagnostics(); },
         u"report support_entry=diagnostics-copy"_s, u"Copied"_s},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Feedback f;
        EXPECT_FALSE(f.model.showCopied());
        c.act(f.model);
        EXPECT_EQ(f.pasteboard.clearCount, 1);
        EXPECT_EQ(f.pasteboard.writes, QStringList{c.copied});
        EXPECT_EQ(f.pasteboard.string(), c.copied);
        EXPECT_TRUE(f.model.showCopied());
        EXPECT_EQ(f.model.copiedLabel(), c.confirmation);
        f.clock.advance(std::chrono::milliseconds(1999));
        EXPECT_TRUE(f.model.showCopied());
        f.clock.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(f.model.showCopied());
    }
}

// The diagnostics report is asked for with the confirm button "Copy".
TEST(SidebarFeedbackViewModelTest, theDiagnosticsCopyAsksWithTheCopyButtonFirst) {
    Feedback f;
    f.model.copyDiagnostics();
    EXPECT_EQ(f.diagnostics.asked, QStringList{u"Copy"_s});
}

// A cancel keeps what was on the clipboard and shows nothing.
TEST(SidebarFeedbackViewModelTest, aCancelledDiagnosticsConfirmationLeavesTheClipboardAlone) {
    Feedback f;
    f.diagnostics.confirms = false;
    int changes = 0;
    QObject::connect(&f.model, &SidebarFeedbackViewModel::copiedChanged, [&] { ++changes; });
    f.model.copyDiagnostics();
    EXPECT_EQ(f.diagnostics.asked.size(), 1);
    EXPECT_EQ(f.pasteboard.clearCount, 0);
    EXPECT_EQ(f.pasteboard.string(), u"earlier"_s);
    EXPECT_FALSE(f.model.showCopied());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(f.clock.pendingTimerCount(), 0);
}

// A second copy does not put off the first one's hide: the earliest
// pending hide ends the confirmation, which then shows the later text.
TEST(SidebarFeedbackViewModelTest, theEarliestPendingHideEndsTheConfirmation) {
    Feedback f;
    f.model.copyEmail();
    f.clock.advance(1.5);
    f.model.copyDeviceInfo();
    EXPECT_EQ(f.model.copiedLabel(), u"Copied"_s);
    f.clock.advance(0.5);
    EXPECT_FALSE(f.model.showCopied());
    // The later hide finds it hidden and leaves it so.
    f.clock.advance(1.5);
    EXPECT_FALSE(f.model.showCopied());
    // And the next copy shows again for its full 2 s.
    f.model.copyEmail();
    f.clock.advance(1.9);
    EXPECT_TRUE(f.model.showCopied());
    f.clock.advance(0.1);
    EXPECT_FALSE(f.model.showCopied());
}

// Without diagnostics in the build the two copies that need them do
// nothing; the e-mail copy still works.
TEST(SidebarFeedbackViewModelTest, withoutDiagnosticsOnlyTheEmailIsCopied) {
    Feedback f(false);
    EXPECT_FALSE(f.model.diagnosticsAvailable());
    EXPECT_EQ(f.model.diagnosticsUnavailableText(), u"Not available in this version yet"_s);
    f.model.copyDeviceInfo();
    f.model.copyDiagnostics();
    EXPECT_TRUE(f.diagnostics.asked.isEmpty());
    EXPECT_EQ(f.pasteboard.clearCount, 0);
    EXPECT_FALSE(f.model.showCopied());
    f.model.copyEmail();
    EXPECT_EQ(f.pasteboard.string(), u"help@murmurscribe.example"_s);

    NullSupportDiagnostics none;
    EXPECT_FALSE(none.isAvailable());
}

// The menu's and the button's English texts.
TEST(SidebarFeedbackViewModelTest, theTextsReadInEnglish) {
    Feedback f;
    EXPECT_EQ(f.model.feedbackText(), u"Feedback"_s);
    EXPECT_EQ(f.model.copyEmailText(), u"Copy Email Address"_s);
    EXPECT_EQ(f.model.copyDeviceInfoText(), u"Copy Device Info"_s);
    EXPECT_EQ(f.model.copyDiagnosticsText(), u"Copy Diagnostics Report"_s);
}
