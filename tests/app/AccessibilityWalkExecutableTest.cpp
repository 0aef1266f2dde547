// The real program as a screen reader or a voice-control tool reaches it:
// on a fresh profile, on an X server, session bus and accessibility bus of
// the test's own, a walker over AT-SPI (python3-pyatspi) closes the
// welcome, opens Settings and each page of the main window through the
// Press action of their controls, checks what shows on each page and
// presses each of its buttons.
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrivateDesktopSession.h"
#include "support/PrivateOpenbox.h"
#include "support/RequiredTools.h"
#include "support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// pyatspi is Debian's, for the system's Python.
const QString kSystemPython = u"/usr/bin/python3"_s;

QString missingWalkerTools() {
    if (const QString tool = firstMissingTool({u"Xvfb"_s, u"openbox"_s, u"dbus-daemon"_s}); !tool.isEmpty())
        return tool;
    if (!QFile::exists(u"/usr/libexec/at-spi-bus-launcher"_s))
        return u"at-spi-bus-launcher (at-spi2-core)"_s;
    QProcess probe;
    probe.start(kSystemPython, {u"-c"_s, u"import pyatspi"_s});
    if (!probe.waitForFinished(kHangBoundMs) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return u"pyatspi for /usr/bin/python3 (python3-pyatspi)"_s;
    return {};
}

// As a screen reader starting in the session does: the session's
// accessibility switched on, before the program comes.
bool switchAccessibilityOn(const PrivateDBus& bus) {
    const QString name = QUuid::createUuid().toString();
    bool done = false;
    {
        QDBusConnection session = QDBusConnection::connectToBus(bus.address(), name);
        QDBusInterface properties(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.freedesktop.DBus.Properties"_s,
                                  session);
        const QDBusMessage reply = properties.call(u"Set"_s, u"org.a11y.Status"_s, u"IsEnabled"_s,
                                                   QVariant::fromValue(QDBusVariant(true)));
        done = reply.type() == QDBusMessage::ReplyMessage;
    }
    QDBusConnection::disconnectFromBus(name);
    return done;
}

// Notes in the library as it stores them (createdAt from 2001), so the home
// list has cards whose rows it reuses as its filters change.
void writeNotes(const IsolatedHome& home) {
    QJsonArray rows;
    for (int n = 1; n <= 4; ++n)
        rows.append(QJsonObject{
            {u"id"_s, u"00000000-0000-4000-8000-%1"_s.arg(n, 12, 10, QChar(u'0'))},
            {u"createdAt"_s, 800000000.0 + n * 60},
            {u"timestamp"_s, u"2026-05-10 10:0%1"_s.arg(n)},
            {u"text"_s, u"The words of note %1."_s.arg(n)},
            {u"title"_s, u"Note %1"_s.arg(n)},
            {u"sourceType"_s, n % 2 ? u"imported"_s : u"recorded"_s},
        });
    writeFileBytes(home.indexFile(), QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(AccessibilityWalkExecutableTest, everyPageIsReachedAndEveryButtonPressedThroughTheScreenReadersActions) {
    REQUIRE_NOTHING_MISSING(missingWalkerTools());
    IsolatedHome home;
    writeNotes(home);
    const PrivateXvfb xvfb;
    const PrivateOpenbox openbox(xvfb.display());
    const PrivateDBus bus;
    const PrivateAtspiBus accessibilityBus(xvfb, bus);
    ASSERT_TRUE(switchAccessibilityOn(bus));

    const QProcessEnvironment environment = home.desktopEnvironment(xvfb.display(), bus.address());
    AppProcess app(environment);
    app.start();
    ASSERT_TRUE(app.waitForLine(u"VirevidState initialization completed"_s)) << app.rawOutput().toStdString();

    QProcess walker;
    walker.setProcessEnvironment(environment);
    walker.setProcessChannelMode(QProcess::MergedChannels);
    walker.start(kSystemPython, {QStringLiteral(MURMUR_SOURCE_DIR "/tests/app/atspi/walk_pages.py"),
                                 QString::number(std::chrono::duration<double>(kHangBound).count())});
    ASSERT_TRUE(walker.waitForStarted(kHangBoundMs));
    // The program's output is read meanwhile, so its pipe never fills; the
    // walker bounds each of its waits itself.
    QDeadlineTimer deadline(10 * kHangBound);
    while (!walker.waitForFinished(50) && !deadline.hasExpired())
        app.collectFor(50ms);
    const QString walked = QString::fromUtf8(walker.readAll());
    ASSERT_EQ(walker.state(), QProcess::NotRunning) << "the walk did not end\n" << walked.toStdString();
    EXPECT_EQ(walker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(walker.exitCode(), 0) << walked.toStdString();
    for (const QString& page : {u"Home"_s, u"Vocabulary"_s, u"Shortcuts"_s, u"AI"_s, u"Settings"_s})
        EXPECT_TRUE(walked.contains(u"PAGE "_s + page + u':')) << page.toStdString() << "\n" << walked.toStdString();
    EXPECT_TRUE(app.running()) << app.rawOutput().right(4000).toStdString();
}
