// The two alerts of the diagnostics export as the program's dialogs draw
// them on the test's own X server: the confirmation that says what the
// report holds, and the warning of a write that failed.
#include "ScreenshotProbes.h"

#include "core/DurableWriteError.h"
#include "fakes/platform/FakeDialogService.h"
#include "platform/dialogs/QtDialogService.h"
#include "support/SpinUntil.h"
#include "ui/settings/SupportSettingsTexts.h"
#include "ui/sidebar/ReportSupportDiagnostics.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shows the alert through the program's dialogs and returns its picture.
QImage diagnosticsAlertPicture(const AlertSpec& alert) {
    QtDialogService real;
    real.showAlert(alert, [](int) {});
    QMessageBox* box = nullptr;
    spinUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
                box = found;
        }
        return box != nullptr;
    });
    if (!box)
        return {};
    const QImage picture = box->grab().toImage();
    box->reject();
    QCoreApplication::processEvents();
    return picture;
}

} // namespace

TEST(DiagnosticsAlertScreenshot, drawsTheConfirmationAndTheFailureWarning) {
    FakeDialogService dialogs;
    ReportSupportDiagnostics diagnostics({.dialogs = dialogs, .supportContext = {}, .report = {}});
    diagnostics.confirmDiagnosticsExport(SupportSettingsTexts::kExportConfirm.text(), [](bool) {});
    ASSERT_EQ(dialogs.count(), 1);
    const QImage confirmation = diagnosticsAlertPicture(dialogs.last());
    ASSERT_FALSE(confirmation.isNull());
    EXPECT_GT(confirmation.width(), 100);
    saveScreenshot(confirmation, u"diagnostics-export-confirmation"_s);

    // The warning as the settings page words it for a folder it may not write.
    const DurableWriteError denied(DurableWriteError::Kind::createTemporary, EROFS, u"/report.txt"_s);
    const QImage failure = diagnosticsAlertPicture(AlertSpec{
        .title = SupportSettingsTexts::kExportFailed.text(),
        .message = denied.userText(),
        .buttons = {SupportSettingsTexts::kOk.text()},
        .style = AlertSpec::Style::warning,
    });
    ASSERT_FALSE(failure.isNull());
    saveScreenshot(failure, u"diagnostics-export-failed"_s);
}
