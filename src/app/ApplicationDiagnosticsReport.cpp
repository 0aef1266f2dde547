#include "app/ApplicationDiagnosticsReport.h"

#include "app/AppRuntime.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "diagnosticsreport/DiagnosticsReport.h"
#include "diagnosticsreport/MainThreadStallReporter.h"
#include "diagnosticsreport/SupportContextBuilder.h"
#include "meeting/detection/MeetingDetectionService.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/diagnostics/VirevidDiagnosticsReportState.h"
#include "text/StatusPlaceholderTexts.h"
#include "ui/sidebar/ReportSupportDiagnostics.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Owns the report and the state it reads beside the buttons' diagnostics.
class ApplicationSupportDiagnostics final : public SupportDiagnostics {
public:
    ApplicationSupportDiagnostics(ApplicationServices& services, const SupportContextBuilder& supportContext)
        : m_report(DiagnosticsReport::Sources{
              .supportContext = [&supportContext](const QString& entry) {
                  return supportContext.buildSupportContext(entry);
              },
              .voiceTypingReportBody = [&supportContext] { return supportContext.privacySafeReportBody(); },
              .state = m_state,
              .meetingDetectionSummary =
                  [&services] {
                      auto* detection =
                          dynamic_cast<MeetingDetectionService*>(&services.meetingCoordination->detector());
                      return detection ? detection->diagnosticsSummary() : u"meeting_detection=unavailable"_s;
                  },
              .meetingSessionFolders =
                  [&services] {
                      return services.meetingStore ? services.meetingStore->sessionFolders() : QStringList();
                  },
              .files = LinuxFileOps::shared(),
              .stallSummaryLines =
                  [&services] {
                      return services.mainThreadStalls ? services.mainThreadStalls->summaryLines() : QStringList();
                  },
              .persistenceSummaryLines = [] { return PersistenceBenchmark::shared().summaryLines(); },
              .noSpeechText = [] { return kNoSpeechDetectedText.text(); },
          }),
          m_buttons(ReportSupportDiagnostics::Services{
              .dialogs = *services.dialogs,
              .supportContext = [&supportContext](const QString& entry) {
                  return supportContext.buildSupportContext(entry);
              },
              .report = [this](const QString& entry) { return m_report.build(entry); },
          }) {}

    bool isAvailable() const override { return m_buttons.isAvailable(); }
    QString buildSupportContext(const QString& entryPoint) override { return m_buttons.buildSupportContext(entryPoint); }
    void confirmDiagnosticsExport(const QString& confirmTitle, ConfirmAnswer onAnswer) override {
        m_buttons.confirmDiagnosticsExport(confirmTitle, std::move(onAnswer));
    }
    QString buildPrivacySafeDiagnosticsReport(const QString& entryPoint) override {
        return m_buttons.buildPrivacySafeDiagnosticsReport(entryPoint);
    }

private:
    VirevidDiagnosticsReportState m_state{[] { return AppRuntime::state(); }};
    DiagnosticsReport m_report;
    ReportSupportDiagnostics m_buttons;
};

} // namespace

std::unique_ptr<SupportDiagnostics> makeApplicationSupportDiagnostics(ApplicationServices& services,
                                                                      const SupportContextBuilder& supportContext) {
    return std::make_unique<ApplicationSupportDiagnostics>(services, supportContext);
}
