#include "platform/instance/DBusSingleInstance.h"
#include "platform/instance/DesktopActionsAdaptor.h"
#include "support/HangBound.h"
#include "support/RequiredTools.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivateDBus.h"
#include "support/SpinUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <future>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kService = u"app.murmurscribe.Test"_s;
const QString kPath = u"/app/murmurscribe/Test"_s;

} // namespace

// Each test gets a private session bus, so nothing reaches the user's.
class DBusSingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"dbus-daemon"_s);
        m_bus = std::make_unique<PrivateDBus>();
        m_address = m_bus->address();
        ASSERT_FALSE(m_address.isEmpty());
    }

    void TearDown() override {
        for (const QString& name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        m_bus.reset();
    }

    // A connection of its own, as another process would have.
    QDBusConnection connect() {
        static int counter = 0;
        const QString name = u"platform-test-%1"_s.arg(++counter);
        m_connections.append(name);
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, name);
        EXPECT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        return connection;
    }

    std::unique_ptr<DBusSingleInstance> instance() {
        return std::make_unique<DBusSingleInstance>(connect(), kService, kPath);
    }

    // Calls the primary as an outside client would, without blocking this
    // thread, which has to serve the call.
    void callPrimary(const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, u"org.freedesktop.Application"_s, method);
        message.setArguments(arguments);
        QDBusPendingCallWatcher watcher(connect().asyncCall(message, kHangBoundMs));
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        ASSERT_TRUE(finished.wait(kHangBoundMs));
        EXPECT_FALSE(watcher.isError()) << watcher.error().message().toStdString();
    }

    QString busAddress() const { return m_address; }

private:
    std::unique_ptr<PrivateDBus> m_bus;
    QString m_address;
    QStringList m_connections;
};

TEST_F(DBusSingleInstanceTest, secondClaimFailsUntilThePrimaryIsGone) {
    auto primary = instance();
    ASSERT_TRUE(primary->claim());
    auto second = instance();
    EXPECT_FALSE(second->claim());
    primary.reset();
    EXPECT_TRUE(instance()->claim());
}

TEST_F(DBusSingleInstanceTest, forwardDeliversFileURIsToThePrimary) {
    auto primary = instance();
    ASSERT_TRUE(primary->claim());
    QSignalSpy opened(primary.get(), &SingleInstance::openRequested);
    auto second = instance();
    ASSERT_FALSE(second->claim());

    const QStringList paths = {u"file:///tmp/with%20space/%C3%A4%2520b.wav"_s, u"file:///tmp/caf%E9.wav"_s,
                               u"relative/clip.m4a"_s};
    // The call blocks until answered, and the answer comes from this thread.
    std::future<bool> forwarded = std::async(std::launch::async, [&] { return second->forwardToPrimary(paths); });
    ASSERT_TRUE(opened.wait(kHangBoundMs));
    EXPECT_TRUE(forwarded.get());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toStringList(),
              (QStringList{u"file:///tmp/with%20space/%C3%A4%2520b.wav"_s, u"file:///tmp/caf%E9.wav"_s}));
}

TEST_F(DBusSingleInstanceTest, forwardWithoutFilesActivatesThePrimary) {
    auto primary = instance();
    ASSERT_TRUE(primary->claim());
    QSignalSpy activated(primary.get(), &SingleInstance::activateRequested);
    QSignalSpy opened(primary.get(), &SingleInstance::openRequested);
    auto second = instance();

    std::future<bool> forwarded = std::async(std::launch::async, [&] { return second->forwardToPrimary({}); });
    ASSERT_TRUE(activated.wait(kHangBoundMs));
    EXPECT_TRUE(forwarded.get());
    EXPECT_EQ(opened.count(), 0);
}

TEST_F(DBusSingleInstanceTest, forwardFailsWhenNobodyOwnsTheName) {
    auto lonely = instance();
    EXPECT_FALSE(lonely->forwardToPrimary({u"file:///tmp/a.wav"_s}));
    EXPECT_FALSE(lonely->forwardToPrimary({}));
    EXPECT_EQ(lonely->forwardFailure(), u"org.freedesktop.DBus.Error.ServiceUnknown"_s);
}

TEST_F(DBusSingleInstanceTest, openKeepsOnlyLocalFiles) {
    auto primary = instance();
    ASSERT_TRUE(primary->claim());
    QSignalSpy opened(primary.get(), &SingleInstance::openRequested);
    QSignalSpy activated(primary.get(), &SingleInstance::activateRequested);

    const QStringList uris = {u"file:///data/a%20b.wav"_s, u"https://example.com/c.wav"_s,
                              u"file://otherhost/d.wav"_s, u"file://localhost/data/e.wav"_s, u"not a uri"_s,
                              u"file:///data/r%E9union.wav"_s};
    callPrimary(u"Open"_s, {uris, QVariantMap()});
    ASSERT_EQ(opened.count(), 1);
    // Still encoded: the name that is no UTF-8 keeps its byte.
    EXPECT_EQ(opened.at(0).at(0).toStringList(), (QStringList{u"file:///data/a%20b.wav"_s, u"file:///data/e.wav"_s,
                                                              u"file:///data/r%E9union.wav"_s}));

    callPrimary(u"Open"_s, {QStringList{u"https://example.com/c.wav"_s}, QVariantMap()});
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(DBusSingleInstanceTest, onlyTheQuitActionRequestsAQuit) {
    auto primary = instance();
    ASSERT_TRUE(primary->claim());
    QSignalSpy quit(primary.get(), &SingleInstance::quitRequested);
    QSignalSpy activated(primary.get(), &SingleInstance::activateRequested);

    callPrimary(u"ActivateAction"_s, {u"preferences"_s, QVariantList(), QVariantMap()});
    EXPECT_EQ(quit.count(), 0);
    callPrimary(u"ActivateAction"_s, {u"quit"_s, QVariantList(), QVariantMap()});
    EXPECT_EQ(quit.count(), 1);
    callPrimary(u"Activate"_s, {QVariantMap()});
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(DBusSingleInstanceTest, aLauncherActionIsHandedOverThroughActivateAction) {
    auto primary = instance();
    ASSERT_TRUE(primary->claim());
    QSignalSpy actions(primary.get(), &SingleInstance::actionRequested);
    QSignalSpy quit(primary.get(), &SingleInstance::quitRequested);
    auto second = instance();

    std::future<bool> forwarded =
        std::async(std::launch::async, [&] { return second->forwardActionToPrimary(u"start-meeting-recording"_s); });
    ASSERT_TRUE(actions.wait(kHangBoundMs));
    EXPECT_TRUE(forwarded.get());
    EXPECT_EQ(actions.at(0).at(0).toString(), u"start-meeting-recording"_s);

    callPrimary(u"ActivateAction"_s, {u"quit"_s, QVariantList(), QVariantMap()});
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(actions.count(), 1);
}

// Each method answers only once its action has ended, with the action's
// text or its failure as the program's error, as `gdbus call` shows them.
TEST_F(DBusSingleInstanceTest, theActionsInterfaceAnswersWhenTheActionHasEnded) {
    REQUIRE_TOOLS(u"gdbus"_s);
    auto primary = instance();
    ASSERT_TRUE(primary->claim());
    std::vector<std::pair<DesktopAction, DesktopActionDone>> running;
    primary->serveDesktopActions(
        [&running](DesktopAction action, DesktopActionDone done) { running.emplace_back(action, std::move(done)); });

    const struct {
        const char* method;
        DesktopAction action;
        bool succeeded;
        QString text;
        QString printed;
    } cases[] = {
        {"StartRecording", DesktopAction::startRecording, true, {}, u"()\n"_s},
        {"StopRecording", DesktopAction::stopRecording, true, u"Buy milk, then call Ann."_s,
         u"('Buy milk, then call Ann.',)\n"_s},
        {"StartMeetingRecording", DesktopAction::startMeetingRecording, false, u"A recording is already in progress."_s,
         u"app.murmurscribe.Murmurscribe.Error.Failed: A recording is already in progress."_s},
        {"StopMeetingRecording", DesktopAction::stopMeetingRecording, true, {}, u"()\n"_s},
        {"GetLatestTranscript", DesktopAction::getLatestTranscript, false, u"There is no finished transcript yet."_s,
         u"app.murmurscribe.Murmurscribe.Error.Failed: There is no finished transcript yet."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        running.clear();
        QProcess call;
        call.start(u"gdbus"_s, {u"call"_s, u"--address"_s, busAddress(), u"--dest"_s, kService, u"--object-path"_s,
                                kPath, u"--timeout"_s, u"60"_s, u"--method"_s,
                                u"app.murmurscribe.Murmurscribe.Actions."_s + QString::fromLatin1(c.method)});
        ASSERT_TRUE(call.waitForStarted(kHangBoundMs));
        ASSERT_TRUE(spinUntil([&] { return !running.empty() || call.state() == QProcess::NotRunning; }));
        ASSERT_EQ(running.size(), 1u) << call.readAllStandardError().toStdString();
        EXPECT_EQ(running.front().first, c.action);
        // Asked, not yet answered.
        EXPECT_EQ(call.state(), QProcess::Running);
        running.front().second(c.succeeded, c.text);
        ASSERT_TRUE(spinUntil([&] { return call.state() == QProcess::NotRunning; }));
        if (c.succeeded) {
            EXPECT_EQ(call.exitCode(), 0);
            EXPECT_EQ(QString::fromUtf8(call.readAllStandardOutput()), c.printed);
        } else {
            EXPECT_NE(call.exitCode(), 0);
            EXPECT_TRUE(QString::fromUtf8(call.readAllStandardError()).contains(c.printed));
        }
    }
}

TEST(DBusSingleInstance, withoutABusRunsAloneAndForwardsNothing) {
    const QDBusConnection none = QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"platform-test-none"_s);
    ASSERT_FALSE(none.isConnected());
    LogCapture log;
    DBusSingleInstance alone(none, kService, kPath);
    EXPECT_TRUE(alone.claim());
    EXPECT_FALSE(alone.forwardToPrimary({u"file:///tmp/a.wav"_s}));
    EXPECT_EQ(alone.forwardFailure(), u"no_session_bus"_s);
    EXPECT_EQ(log.countStartingWith(u"[SingleInstance] "_s), 1);
    QDBusConnection::disconnectFromBus(u"platform-test-none"_s);
}
