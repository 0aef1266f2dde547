/*
 * Supplies the feedback menu's texts and carries out its three copies: the support address, the
 * device information and the diagnostics report. Each ends in copy(), which fills the pasteboard
 * and shows a confirmation for a limited time. The last two need diagnostics to be available, and
 * the report also waits for the user's answer to an alert.
 */
#include "ui/sidebar/SidebarFeedbackViewModel.h"

#include "platform/clipboard/Pasteboard.h"
#include "ui/sidebar/FooterTexts.h"
#include "ui/sidebar/SupportDiagnostics.h"

#include <QPointer>

SidebarFeedbackViewModel::SidebarFeedbackViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

SidebarFeedbackViewModel::~SidebarFeedbackViewModel() = default;

QString SidebarFeedbackViewModel::feedbackText() const {
    return FooterTexts::kFeedback.text();
}

QString SidebarFeedbackViewModel::emailSupportText() const {
    return FooterTexts::kEmailSupport.text();
}

QString SidebarFeedbackViewModel::copyEmailText() const {
    return FooterTexts::kCopyEmail.text();
}

QString SidebarFeedbackViewModel::copyDeviceInfoText() const {
    return FooterTexts::kCopyDeviceInfo.text();
}

QString SidebarFeedbackViewModel::copyDiagnosticsText() const {
    return FooterTexts::kCopyDiagnostics.text();
}

bool SidebarFeedbackViewModel::diagnosticsAvailable() const {
    return m_services.diagnostics.isAvailable();
}

QString SidebarFeedbackViewModel::diagnosticsUnavailableText() const {
    return FooterTexts::kDiagnosticsUnavailable.text();
}

// Needs no diagnostics, so it works even where the other two copies do nothing.
void SidebarFeedbackViewModel::copyEmail() {
    copy(m_services.email, FooterTexts::kEmailCopied.text());
}

void SidebarFeedbackViewModel::copyDeviceInfo() {
    if (!diagnosticsAvailable())
        return;
    copy(m_services.diagnostics.buildSupportContext(m_services.deviceInfoEntryPoint), FooterTexts::kCopied.text());
}

void SidebarFeedbackViewModel::copyDiagnostics() {
    if (!diagnosticsAvailable())
        return;
    // The alert answers later; the view model may be gone by then.
    m_services.diagnostics.confirmDiagnosticsExport(FooterTexts::kCopyConfirm.text(),
                                                    [self = QPointer(this)](bool confirmed) {
                                                        // The QPointer turns null when the view model is
                                                        // destroyed, so it has to be tested before any
                                                        // member is used.
                                                        if (!self || !confirmed)
                                                            return;
                                                        // The report is built after the user agrees, so a
                                                        // cancelled alert builds none.
                                                        self->copy(self->m_services.diagnostics
                                                                       .buildPrivacySafeDiagnosticsReport(
                                                                           kDiagnosticsEntryPoint.toString()),
                                                                   FooterTexts::kCopied.text());
                                                    });
}

// Replaces the pasteboard's contents, then shows the confirmation that fits the copy.
void SidebarFeedbackViewModel::copy(const QString& text, const QString& confirmation) {
    m_services.pasteboard.clearContents();
    m_services.pasteboard.setString(text);

    // Label and flag are both set before the signal, so a handler does not see the new state with
    // the old label. The signal is sent even when a confirmation is already showing, as its label
    // may differ.
    m_copiedLabel = confirmation;
    m_showCopied = true;
    Q_EMIT copiedChanged();
    m_hides.start(m_services.timers, kConfirmationDuration, this, [this] {
        if (!m_showCopied)
            return;
        // Hides the confirmation but leaves its label in place until the next copy.
        m_showCopied = false;
        Q_EMIT copiedChanged();
    });
}
