#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "ui/settings/SupportSettingsTexts.h"
#include "ui/sidebar/ReportSupportDiagnostics.h"
#include "ui/sidebar/SidebarFeedbackViewModel.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The support copies over the program's diagnostics, with a scripted alert.
struct ReportButtons {
    ReportButtons() {
        pasteboard.setString(u"earlier"_s);
        pasteboard.writes.clear();
    }
    FakeDialogService dialogs;
    FakePasteboard pasteboard;
    FakeClock clock;
    QStringList built;
    ReportSupportDiagnostics diagnostics{{
        .dialogs = dialogs,
        .supportContext = [](const QString& entry) { return u"[Support]\nsupport_entry="_s + entry; },
        .report =
            [this](const QString& entry) {
                built.append(entry);
                return u"Murmurscribe Privacy-Safe Diagnostics\nentry="_s + entry;
            },
    }};
    std::unique_ptr<SidebarFeedbackViewModel> model = std::make_unique<SidebarFeedbackViewModel>(
        SidebarFeedbackViewModel::Services{pasteboard, diagnostics, clock, u"help@murmurscribe.example"_s});
};

} // namespace

// The confirmation is an informational alert that names the export and what
// the report holds, with the caller's button first and Cancel second, which
// Escape presses.
TEST(ReportSupportDiagnostics, asksWithTheExportTitleThePrivacyTextAndCancel) {
    ReportButtons buttons;
    EXPECT_TRUE(buttons.diagnostics.isAvailable());
    buttons.model->copyDiagnostics();
    ASSERT_EQ(buttons.dialogs.count(), 1);
    const AlertSpec& alert = buttons.dialogs.last();
    EXPECT_EQ(alert.title, SupportSettingsTexts::kExportTitle.text());
    EXPECT_EQ(alert.message, SupportSettingsTexts::kExportDescription.text());
    EXPECT_EQ(alert.buttons, (QStringList{u"Copy"_s, u"Cancel"_s}));
    EXPECT_EQ(alert.style, AlertSpec::Style::informational);
    EXPECT_EQ(alert.escapeButtonIndex, 1);
    // Nothing is built while the alert waits.
    EXPECT_TRUE(buttons.built.isEmpty());
    EXPECT_EQ(buttons.pasteboard.clearCount, 0);
}

// Cancel, or closing the alert, builds and copies nothing; the confirm
// button copies the report, built once for the copy's entry point.
TEST(ReportSupportDiagnostics, copiesTheReportOnlyWhenConfirmed) {
    for (const int answer : {1, -1}) {
        SCOPED_TRACE(answer);
        ReportButtons buttons;
        buttons.model->copyDiagnostics();
        buttons.dialogs.press(answer);
        EXPECT_TRUE(buttons.built.isEmpty());
        EXPECT_EQ(buttons.pasteboard.clearCount, 0);
        EXPECT_EQ(buttons.pasteboard.string(), u"earlier"_s);
        EXPECT_FALSE(buttons.model->showCopied());
    }

    ReportButtons buttons;
    buttons.model->copyDiagnostics();
    buttons.dialogs.press(0);
    EXPECT_EQ(buttons.built, QStringList{u"diagnostics-copy"_s});
    EXPECT_EQ(buttons.pasteboard.clearCount, 1);
    EXPECT_EQ(buttons.pasteboard.writes, QStringList{u"Murmurscribe Privacy-Safe Diagnostics\nentry=diagnostics-copy"_s});
    EXPECT_TRUE(buttons.model->showCopied());
    EXPECT_EQ(buttons.model->copiedLabel(), u"Copied"_s);
}

// The device information is the support context alone, without asking.
TEST(ReportSupportDiagnostics, copiesTheSupportContextWithoutAsking) {
    ReportButtons buttons;
    buttons.model->copyDeviceInfo();
    EXPECT_EQ(buttons.dialogs.count(), 0);
    EXPECT_EQ(buttons.pasteboard.string(), u"[Support]\nsupport_entry=sidebar-feedback"_s);
    EXPECT_TRUE(buttons.built.isEmpty());
}

// The alert answers later: a feedback button gone by then copies nothing.
TEST(ReportSupportDiagnostics, anAnswerAfterTheButtonWentCopiesNothing) {
    ReportButtons buttons;
    buttons.model->copyDiagnostics();
    buttons.model.reset();
    buttons.dialogs.press(0);
    EXPECT_TRUE(buttons.built.isEmpty());
    EXPECT_EQ(buttons.pasteboard.clearCount, 0);
}
