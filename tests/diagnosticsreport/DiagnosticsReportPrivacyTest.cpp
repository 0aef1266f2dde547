/*
 * Feeds the diagnostics report with recognisable marker texts in fields of notes and of a meeting
 * journal, builds the whole report and searches it for them. The markers travel two ways: through
 * notes put into a real app state, which the report reads through a state view, and through a
 * journal written to disk, which it reads back from a session folder. The second test checks that
 * view alone, with and without a state behind it.
 */
#include "core/LinuxFileOps.h"
#include "diagnosticsreport/DiagnosticsReport.h"
#include "diagnosticsreport/DiagnosticsReportState.h"
#include "library/record/Message.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "state/diagnostics/VirevidDiagnosticsReportState.h"
#include "state/StateHarness.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each marker is a user's text that must never reach the report; the space
// and the umlaut make the escaped forms differ from the plain one.
QString privacyMarker(const char* field) {
    return u"Zq7 m\u00e4rk "_s + QString::fromLatin1(field);
}

QStringList privacyForms(const QString& marker) {
    const QByteArray json = QJsonDocument(QJsonArray{marker}).toJson(QJsonDocument::Compact);
    // The compact JSON text is the string between [" and "], so cutting two bytes from each end
    // leaves it as JSON would write it. Percent-encoding gives Zq7%20m%C3%A4rk for the part that
    // all markers share. The two single words catch a marker that was split at its space or cut
    // short.
    return {marker, QString::fromUtf8(json.mid(2, json.size() - 4)), QString::fromUtf8(QUrl::toPercentEncoding(marker)),
            u"Zq7"_s, u"m\u00e4rk"_s};
}


} // namespace

// Notes and meetings full of the user's words: titles, texts, edits, file
// names, failure details, a meeting's app, device and error texts, in the
// program's own app state. The report counts and classifies them and holds
// none of them, in any form.
TEST(DiagnosticsReportPrivacy, theReportHoldsNoneOfTheUsersTexts) {
    StateHarness harness;
    const std::unique_ptr<VirevidState> live = harness.makeState();
    // The view asks this function for the state, so `live` is captured by reference and has to
    // outlive both the view and the report built on it.
    const VirevidDiagnosticsReportState state([&live] { return live.get(); });
    QList<std::shared_ptr<Message>> notes;
    for (const MessageTranscriptionStatus status :
         {MessageTranscriptionStatus::normal, MessageTranscriptionStatus::failed, MessageTranscriptionStatus::noSpeech}) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 15:05"_s, 1772373600.0,
                                              MessageSourceType::imported, privacyMarker("file.wav"));
        note->setText(privacyMarker("text"));
        note->setEditedText(privacyMarker("edited"));
        note->setTitle(privacyMarker("title"));
        note->setTranscriptionStatusIsAuthoritative(true);
        note->setTranscriptionStatus(status);
        note->setTranscriptionFailureDetail(privacyMarker("detail"));
        ASRRouteReceipt receipt;
        receipt.createdAt = 1772373600.0;
        receipt.backend = u"virevid"_s;
        // Receipt fields that are not the user's own words carry a marker too, so copying them raw
        // into the report would also fail the test.
        receipt.normalizedInputSHA256 = privacyMarker("hash");
        receipt.runtimeOSVersion = privacyMarker("os");
        note->setAsrRouteReceipt(receipt);
        notes.append(note);
    }
    setLibrary(*live, notes);

    TempDir root;
    MeetingSessionJournal journal;
    journal.sessionID = QUuid::createUuid();
    journal.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    journal.updatedAt = journal.createdAt;
    journal.appName = privacyMarker("app");
    journal.bundleIdentifier = privacyMarker("bundle");
    journal.lastError = privacyMarker("error");
    journal.systemTrack.relativePath = privacyMarker("track.caf");
    MeetingTrackCaptureReceipt capture;
    capture.sourceDisplayName = privacyMarker("device");
    journal.systemTrack.captureReceipt = capture;
    MeetingSessionJournal::TrackRecord mic;
    mic.role = MeetingSessionJournal::TrackRole::microphone;
    mic.relativePath = privacyMarker("mic.caf");
    // Both tracks get the same capture receipt, so the device name can be reached through either
    // of them.
    mic.captureReceipt = capture;
    journal.microphoneTrack = mic;
    // The folder name is a marker as well, which makes the journal's path a text that the report
    // must not print.
    const QString folder = root.file(privacyMarker("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + u"/session.json"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(journal.encoded());
    file.close();

    const DiagnosticsReport report(DiagnosticsReport::Sources{
        .supportContext = [](const QString& entry) { return u"support_entry="_s + entry; },
        .voiceTypingReportBody = [] { return u"(none)\n"_s; },
        .state = state,
        .meetingDetectionSummary = [] { return u"meeting_detection=off"_s; },
        .meetingSessionFolders = [&folder] { return QStringList{folder}; },
        .files = LinuxFileOps::shared(),
        .stallSummaryLines = [] { return QStringList(); },
        .persistenceSummaryLines = [] { return QStringList(); },
        .noSpeechText = [] { return u"No speech detected"_s; },
    });
    const QString text = report.build(u"diagnostics-export"_s);
    // These two counts keep the search below from passing for nothing: a report that skipped the
    // notes or could not decode the journal would hold no marker either. Three notes with a
    // receipt each give "3 of 3", and the single folder gives "1 of 1 journals".
    ASSERT_TRUE(text.contains(u"3 of 3"_s));
    ASSERT_TRUE(text.contains(u"1 of 1 journals"_s));
    // The searched text is the part shared by all markers, without a field name, so one loop
    // covers the fields set above.
    for (const QString& form : privacyForms(u"Zq7 m\u00e4rk"_s))
        EXPECT_FALSE(text.contains(form)) << form.toStdString();
}

// Before the app state exists (and after it is gone) there is nothing to
// read: both questions answer none.
TEST(DiagnosticsReportPrivacy, theStateViewAnswersNoneWithoutALiveState) {
    const VirevidDiagnosticsReportState none([] { return static_cast<const VirevidState*>(nullptr); });
    EXPECT_FALSE(none.liveNotes().has_value());
    EXPECT_FALSE(none.systemSpeechAssetHistoryLines().has_value());

    StateHarness harness;
    const std::unique_ptr<VirevidState> live = harness.makeState();
    const VirevidDiagnosticsReportState present([&live] { return live.get(); });
    // A live state without notes answers with an empty list, which is not the same as the missing
    // value checked above.
    ASSERT_TRUE(present.liveNotes().has_value());
    EXPECT_TRUE(present.liveNotes()->isEmpty());
    ASSERT_TRUE(present.systemSpeechAssetHistoryLines().has_value());
    EXPECT_FALSE(present.systemSpeechAssetHistoryLines()->isEmpty());
}
