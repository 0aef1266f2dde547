// The crash handler and the crash reporter of the real program, as a user
// meets them: the program is killed by SIGSEGV and leaves a report in its
// state folder; the next launch, on an X server of the test's own with a
// window manager, asks whether to send it. The test build's crash-report
// address is a loopback port where nothing listens, so an agreed report stays
// pending. The home folder's path holds a marker and is reached through a
// link, so that a path in the report would show.

#include "app/BuildConstants.h"
#include "support/AppProcess.h"
#include "support/ElfBuildId.h"
#include "support/IsolatedHome.h"
#include "support/PrintTo.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivateXvfb.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCrashHomeMarker = u"crashhome-marker-4e7d"_s;
const QString kCrashPromptTitle = u"Murmurscribe quit unexpectedly last time"_s;

// The program's home, reached through a link whose name is the marker.
struct CrashHome {
    CrashHome() {
        const QString link = linkPath();
        if (::symlink(QFile::encodeName(isolated.home.path()).constData(), QFile::encodeName(link).constData()) != 0)
            throw std::runtime_error("cannot link the home folder");
    }
    QString linkPath() const { return outer.path() + u'/' + kCrashHomeMarker; }
    QProcessEnvironment environment(const QString& display) const {
        QProcessEnvironment env = isolated.desktopEnvironment(display);
        for (const QString& key : env.keys()) {
            QString value = env.value(key);
            if (value.startsWith(isolated.home.path()))
                env.insert(key, linkPath() + value.mid(isolated.home.path().size()));
        }
        return env;
    }
    QString reportsFolder() const { return isolated.home.file(u"state/Murmurscribe/DiagnosticReports"_s); }
    QStringList reports() const {
        return QDir(reportsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QString settingsFile() const { return isolated.settingsFile(); }

    TempDir outer;
    IsolatedHome isolated;
};

// What the program stored, as it stands on disk now.
QVariant crashSetting(const CrashHome& home, const QString& key) {
    QSettings settings(home.settingsFile(), QSettings::IniFormat);
    return settings.value(key);
}

void setCrashSetting(const CrashHome& home, const QString& key, const QVariant& value) {
    QSettings settings(home.settingsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

// The whole X screen as a PNG in the test's screenshot folder.
void saveCrashScreenshot(const QString& display, const QString& name) {
    const QByteArray displayName = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(displayName.constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, ~0u),
        nullptr);
    ASSERT_NE(reply, nullptr);
    // A 24-bit screen is stored as 32-bit pixels, blue first.
    const QImage image(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                       QImage::Format_RGB32);
    const QString folder = QStringLiteral(MURMUR_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(image.copy().save(folder + u'/' + name + u".png"_s));
    std::free(reply);
    xcb_disconnect(connection);
}

class CrashReportExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s, u"openbox"_s, u"xdotool"_s);
        // The crashes are the test's own: no core files of them.
        const struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        m_xvfb = std::make_unique<PrivateXvfb>();
        m_openbox = std::make_unique<PrivateOpenbox>(m_xvfb->display());
        // As if an earlier launch had looked already: every report the test
        // makes is new.
        home.isolated.writeSettings("[General]\ncrashReporter.seenCursor=1\nhasCompletedOnboarding=true\n");
    }

    // A launch up to the end of its start-up, where the crash check has run.
    std::unique_ptr<AppProcess> launch() {
        auto app = std::make_unique<AppProcess>(home.environment(m_xvfb->display()));
        app->start();
        EXPECT_TRUE(app->waitForLine(u"VirevidState initialization completed"_s)) << app->rawOutput().toStdString();
        return app;
    }

    // Kills the program as a crash would and answers the report it left.
    QString crash(AppProcess& app) {
        const QStringList before = home.reports();
        app.sendSignal(SIGSEGV);
        EXPECT_TRUE(app.waitForExit());
        EXPECT_EQ(app.exitStatus(), QProcess::CrashExit);
        QStringList added = home.reports();
        for (const QString& name : before)
            added.removeAll(name);
        EXPECT_EQ(added.size(), 1) << added.join(u' ').toStdString();
        return added.isEmpty() ? QString() : home.reportsFolder() + u'/' + added.constFirst();
    }

    bool promptShown() const { return !Xdotool(m_xvfb->display()).visibleWindows(kCrashPromptTitle).isEmpty(); }

    // Presses `key` in the prompt once it is shown.
    void answerPrompt(const QString& key, const QString& screenshot = {}) {
        const Xdotool x(m_xvfb->display());
        ASSERT_TRUE(spinUntil([&] { return promptShown(); }));
        if (!screenshot.isEmpty())
            saveCrashScreenshot(m_xvfb->display(), screenshot);
        const QStringList windows = x.visibleWindows(kCrashPromptTitle);
        ASSERT_FALSE(windows.isEmpty());
        x.focus(windows.constFirst());
        ASSERT_TRUE(spinUntil([&] { return x.focusedWindow() == windows.constFirst(); }));
        x.key(key);
        ASSERT_TRUE(spinUntil([&] { return !promptShown(); }));
    }

    CrashHome home;
    std::unique_ptr<PrivateXvfb> m_xvfb;
    std::unique_ptr<PrivateOpenbox> m_openbox;
};

TEST_F(CrashReportExecutableTest, aCrashLeavesAReportWithoutPathsAndTheNextLaunchSendsIt) {
    std::unique_ptr<AppProcess> first = launch();
    const qint64 pid = first->pid();
    const QString report = crash(*first);
    ASSERT_FALSE(report.isEmpty());
    EXPECT_TRUE(QFileInfo(report).fileName().startsWith(u"murmurscribe-"_s));

    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("{\n\"pid\": " + QByteArray::number(pid) + ",")) << text.left(40).data();
    const QJsonObject fields = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(fields.value(u"signal"_s).toObject().value(u"name"_s).toString(), u"SIGSEGV"_s);
    EXPECT_EQ(fields.value(u"signal"_s).toObject().value(u"number"_s).toInt(), SIGSEGV);
    EXPECT_EQ(fields.value(u"buildId"_s).toString(), elfBuildIdOfFile(QStringLiteral(MURMURSCRIBE_EXECUTABLE)));
    const QJsonArray frames = fields.value(u"frames"_s).toArray();
    ASSERT_FALSE(frames.isEmpty());
    for (const QJsonValue& frame : frames) {
        EXPECT_FALSE(frame.toObject().value(u"image"_s).toString().isEmpty());
        EXPECT_TRUE(frame.toObject().value(u"offset"_s).toString().startsWith(u"0x"_s));
    }
    EXPECT_FALSE(text.contains(kCrashHomeMarker.toUtf8())) << text.data();
    EXPECT_FALSE(text.contains(QFile::encodeName(home.isolated.home.path()))) << text.data();

    std::unique_ptr<AppProcess> second = launch();
    // Return is the default button: Send Report. Nothing listens at the
    // test build's address, so the report waits for the next launch.
    answerPrompt(u"Return"_s, u"crash-report-prompt"_s);
    // Named as the program found it, through the home's link.
    const QString pending = home.linkPath() + report.mid(home.isolated.home.path().size());
    EXPECT_TRUE(spinUntil([&] { return crashSetting(home, u"crashReporter.pendingUploads"_s).toStringList() ==
                                       QStringList{pending}; }))
        << crashSetting(home, u"crashReporter.pendingUploads"_s).toStringList().join(u' ').toStdString();
    EXPECT_FALSE(crashSetting(home, u"crashReporter.declines"_s).isValid());
}

TEST_F(CrashReportExecutableTest, escapeDeclinesAndASecondDeclineEndsTheQuestionsForThisVersion) {
    std::unique_ptr<AppProcess> app = launch();
    crash(*app);
    const QString version = QString::fromLatin1(BuildConstants::kVersion);
    for (const QString& declines : {version + u":1"_s, version + u":capped"_s}) {
        SCOPED_TRACE(declines.toStdString());
        app = launch();
        answerPrompt(u"Escape"_s);
        EXPECT_TRUE(spinUntil([&] {
            return crashSetting(home, u"crashReporter.declines"_s).toString() == declines;
        })) << crashSetting(home, u"crashReporter.declines"_s).toString().toStdString();
        crash(*app);
        // A day after the last prompt, without waiting a day.
        setCrashSetting(home, u"crashReporter.lastAskDate"_s, 0.0);
    }

    const double cursorBefore = crashSetting(home, u"crashReporter.seenCursor"_s).toDouble();
    app = launch();
    // The check has run and took the newest report as seen, without a prompt.
    EXPECT_TRUE(spinUntil([&] { return crashSetting(home, u"crashReporter.seenCursor"_s).toDouble() > cursorBefore; }));
    EXPECT_EQ(crashSetting(home, u"crashReporter.lastAskDate"_s).toDouble(), 0.0);
    EXPECT_FALSE(promptShown());
    EXPECT_TRUE(crashSetting(home, u"crashReporter.pendingUploads"_s).toStringList().isEmpty());
}

} // namespace
