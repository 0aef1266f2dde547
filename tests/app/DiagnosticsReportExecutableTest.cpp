// The diagnostics export of the real program, driven by the keyboard on an X
// server of the test's own: the program runs from a link in a home whose
// path, library, settings and meetings are full of the user's words, and
// the file it writes holds none of them.
#include "library/receipts/ASRRouteReceipt.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "support/TestFiles.h"
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivateXvfb.h"
#include "support/RequiredTools.h"
#include "support/Xdotool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Every text of the user's carries this; the space and the umlaut make the
// JSON-escaped and percent-encoded forms differ from the plain one.
const QString kReportMarker = u"Zq7 m\u00e4rk"_s;

QString reportMarked(const char* what) {
    return kReportMarker + u' ' + QString::fromLatin1(what);
}

// A note row as the library stores it (createdAt from 2001), with a route
// receipt and the user's texts in every field that holds one.
QJsonObject reportNoteRow(int n) {
    ASRRouteReceipt receipt;
    receipt.createdAt = 1778400000.0 + n * 60;
    receipt.backend = u"virevid"_s;
    receipt.model = u"ggml-small"_s;
    receipt.requestedLanguage = u"auto"_s;
    receipt.effectiveLanguage = u"en"_s;
    receipt.detectedLanguage = u"en"_s;
    receipt.fallbackReason = u"none"_s;
    receipt.segmentation = u"silero_vad"_s;
    return QJsonObject{
        {u"id"_s, u"00000000-0000-4000-8000-%1"_s.arg(n, 12, 10, QChar(u'0'))},
        {u"createdAt"_s, 800000000.0 + n * 60},
        {u"timestamp"_s, u"2026-05-10 10:00"_s},
        {u"text"_s, reportMarked("text")},
        {u"editedText"_s, reportMarked("edited")},
        {u"title"_s, reportMarked("title")},
        {u"sourceType"_s, u"imported"_s},
        {u"originalFilename"_s, reportMarked("call.wav")},
        {u"asrRouteReceipt"_s, receipt.toJson()},
    };
}

bool reportWaitUntil(AppProcess& app, const std::function<bool()>& done) {
    QDeadlineTimer deadline(kHangBound);
    while (!done()) {
        if (deadline.hasExpired() || !app.running())
            return done();
        app.collectFor(50ms);
    }
    return true;
}

QStringList reportForms(const QString& marker) {
    const QByteArray json = QJsonDocument(QJsonArray{marker}).toJson(QJsonDocument::Compact);
    return {marker, QString::fromUtf8(json.mid(2, json.size() - 4)),
            QString::fromUtf8(QUrl::toPercentEncoding(marker)), u"Zq7"_s, u"m\u00e4rk"_s};
}

} // namespace

TEST(DiagnosticsReportExecutableTest, theExportedReportHoldsNoneOfTheUsersTexts) {
    REQUIRE_TOOLS(u"Xvfb"_s, u"openbox"_s, u"xdotool"_s);
    IsolatedHome isolated;
    // The user's home has their name in its path.
    const QString home = isolated.home.file(reportMarked("home"));
    QProcessEnvironment environment = isolated.desktopEnvironment(QString());
    const PrivateXvfb xvfb;
    const PrivateOpenbox openbox(xvfb.display());
    environment.insert(u"DISPLAY"_s, xvfb.display());
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
    environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
    environment.insert(u"XDG_STATE_HOME"_s, home + u"/state"_s);

    const QString library = home + u"/Documents/Murmurscribe"_s;
    QJsonArray rows;
    for (int n = 1; n <= 3; ++n)
        rows.append(reportNoteRow(n));
    writeFileBytes(library + u"/messages.json"_s, QJsonDocument(rows).toJson(QJsonDocument::Compact));
    writeFileBytes(home + u"/config/Murmurscribe/Murmurscribe.conf"_s,
                    (u"[General]\ncustomVocabulary="_s + reportMarked("vocabulary") + u"\nanalyticsDeviceId="_s +
                     reportMarked("device-id") + u'\n')
                        .toUtf8());
    MeetingSessionJournal journal;
    journal.sessionID = QUuid::createUuid();
    journal.messageID = QUuid::createUuid();
    journal.createdAt = QDateTime(QDate(2026, 5, 10), QTime(9, 0), QTimeZone::utc());
    journal.updatedAt = journal.createdAt.addSecs(1800);
    journal.appName = reportMarked("meeting-app");
    journal.lifecycle = MeetingSessionJournal::Lifecycle::messageCommitted;
    journal.transcriptionState = MeetingSessionJournal::TranscriptionState::complete;
    journal.lastError = reportMarked("error");
    journal.systemTrack.state = MeetingSessionJournal::TrackState::valid;
    writeFileBytes(library + u"/Audio/Meetings/2026-05-10/"_s + reportMarked("session") + u"/session.json"_s,
                    journal.encoded());

    // Started through a link in the home, as a user's own launcher would.
    QDir().mkpath(home + u"/bin"_s);
    const QString link = home + u"/bin/murmurscribe"_s;
    ASSERT_TRUE(QFile::link(QStringLiteral(MURMURSCRIBE_EXECUTABLE), link));
    AppProcess app(environment);
    app.setLauncher({u"/bin/sh"_s, u"-c"_s, u"exec \"$1\""_s, u"sh"_s, link});
    app.start();
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s)) << app.rawOutput().toStdString();

    const Xdotool x(xvfb.display());
    ASSERT_TRUE(reportWaitUntil(app, [&] { return !x.visibleWindows(u"Murmurscribe"_s).isEmpty(); }));
    const QString mainWindow = x.visibleWindows(u"Murmurscribe"_s).constFirst();
    x.focus(mainWindow);
    ASSERT_TRUE(reportWaitUntil(app, [&] { return x.focusedWindow() == mainWindow; }));
    x.key(u"ctrl+comma"_s);
    ASSERT_TRUE(reportWaitUntil(app, [&] { return x.visibleWindows(u"Settings"_s).size() == 1; }));
    const QString settings = x.visibleWindows(u"Settings"_s).constFirst();
    x.focus(settings);
    ASSERT_TRUE(reportWaitUntil(app, [&] { return x.focusedWindow() == settings; }));
    // Backwards from the page's start: the acknowledgements, then the export.
    x.key(u"shift+Tab shift+Tab space"_s);
    ASSERT_TRUE(reportWaitUntil(app, [&] { return x.visibleWindows(u"Export Diagnostics"_s).size() == 1; }));
    const QString confirmation = x.visibleWindows(u"Export Diagnostics"_s).constFirst();
    ASSERT_TRUE(reportWaitUntil(app, [&] { return x.focusedWindow() == confirmation; }));
    // Export is the default button; the save panel opens in Documents with
    // the proposed name, and Return saves there.
    x.key(u"Return"_s);
    // The panel is the next window to take the keyboard.
    ASSERT_TRUE(reportWaitUntil(app, [&] {
        const QString focused = x.focusedWindow();
        return x.visibleWindows(u"Export Diagnostics"_s).isEmpty() && !focused.isEmpty() && focused != confirmation &&
               focused != settings && focused != mainWindow;
    }));
    x.key(u"Return"_s);
    QStringList written;
    ASSERT_TRUE(reportWaitUntil(app, [&] {
        written = QDir(home + u"/Documents"_s).entryList({u"Murmurscribe-Diagnostics-*.txt"_s}, QDir::Files);
        return written.size() == 1;
    }));
    QFile file(home + u"/Documents/"_s + written.constFirst());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());

    ASSERT_TRUE(report.startsWith(u"Murmurscribe Privacy-Safe Diagnostics\n"_s));
    EXPECT_TRUE(report.contains(u"Transcription receipts (newest last, 3 of 3;"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"Meeting sessions (newest last, 1 of 1 journals;"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"support_entry=diagnostics-export"_s));
    // A fresh profile stores no backend and runs its default one; the report
    // names it and says what this system computes on, without another
    // system's items.
    EXPECT_TRUE(report.contains(u"\nmodel=appleSpeechTranscriber\n"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"\nsystem_audio="_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"\nCompute: CPU (Linux has no Core ML or Metal)\n"_s)) << report.toStdString();
    for (const QString& absent : {u"model=unknown"_s, u"Core ML fallback"_s, u"screen_recording="_s})
        EXPECT_FALSE(report.contains(absent)) << absent.toStdString() << "\n" << report.toStdString();
    for (const QString& form : reportForms(kReportMarker))
        EXPECT_FALSE(report.contains(form)) << form.toStdString() << "\n" << report.toStdString();
    EXPECT_FALSE(report.contains(home));
}
