/*
 * Connects the support buttons to the dialog service and to two supplied functions that build the
 * texts. Asking for consent and building the report are separate calls, so the caller has to build
 * the report after a confirmed answer.
 */
#include "ui/sidebar/ReportSupportDiagnostics.h"

#include "platform/dialogs/DialogService.h"
#include "ui/settings/SupportSettingsTexts.h"

ReportSupportDiagnostics::ReportSupportDiagnostics(Services services) : m_services(std::move(services)) {}

QString ReportSupportDiagnostics::buildSupportContext(const QString& entryPoint) {
    // Calling an empty std::function throws, so a missing one gives an empty text.
    return m_services.supportContext ? m_services.supportContext(entryPoint) : QString();
}

void ReportSupportDiagnostics::confirmDiagnosticsExport(const QString& confirmTitle, ConfirmAnswer onAnswer) {
    m_services.dialogs.showAlert(
        AlertSpec{
            .title = SupportSettingsTexts::kExportTitle.text(),
            .message = SupportSettingsTexts::kExportDescription.text(),
            .buttons = {confirmTitle, SupportSettingsTexts::kCancel.text()},
            .style = AlertSpec::Style::informational,
            // Escape and the title bar's close cancel, as they do any question.
            .escapeButtonIndex = 1,
        },
        [answer = std::move(onAnswer)](int buttonIndex) {
            // Index 0 is the confirm button, first in the list above; Cancel and Escape give 1.
            // Reordering the buttons must change this test too.
            if (answer)
                answer(buttonIndex == 0);
        });
}

QString ReportSupportDiagnostics::buildPrivacySafeDiagnosticsReport(const QString& entryPoint) {
    return m_services.report ? m_services.report(entryPoint) : QString();
}
