/*
 * Tests file choosing through QtDialogService when the desktop portal does the asking, with a fake
 * portal on a private bus. A choice goes out as a D-Bus call that the fake records; the test
 * inspects it, then has the fake choose, cancel, fail or leave, and spins until the callback has
 * stored the answer. Two tests check PortalFileChooser's naming and URI rules without a bus, and
 * the last one takes the portal away to reach the Qt dialog.
 */
#include "platform/dialogs/PortalFileChooser.h"
#include "platform/dialogs/QtDialogService.h"

#include "core/FileURLBytes.h"
#include "support/ByteNamedFiles.h"
#include "support/FakeFileChooserPortal.h"
#include "support/PrintTo.h"
#include "support/PrivateDBus.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Visibility matters because a closed dialog stays among the top-level widgets until it is
// deleted. Gives nullptr when none is showing.
QFileDialog* visibleFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

FilePanelSpec importPanel(bool multiple = true) {
    FilePanelSpec panel;
    panel.title = u"Import Audio or Video"_s;
    panel.message = u"Select an audio or video file to transcribe"_s;
    panel.fileNamePatterns = {u"*.mp3"_s, u"*.mkv"_s};
    panel.multipleSelection = multiple;
    return panel;
}

// A private bus with the fake portal on it and the panel's own connection.
class PortalFileChooserTest : public ::testing::Test {
protected:
    // Runs after the test body, when its dialog service is already gone. The portal goes first,
    // then the client's connection; a test that has already reset the portal is fine, since
    // resetting twice does nothing. Deferred deletions are sent by hand because processing events
    // outside a running loop can leave them pending.
    void TearDown() override {
        portal.reset();
        QDBusConnection::disconnectFromBus(u"file-chooser-client"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the connection on the first call; later calls get the same one by its name, until
    // TearDown drops it.
    QDBusConnection client() { return QDBusConnection::connectToBus(bus.address(), u"file-chooser-client"_s); }
    // The callback writes into the fixture. Since answer keeps just the latest result, answers
    // counts the calls and so reveals a choice that is answered twice.
    void choose(QtDialogService& dialogs, const FilePanelSpec& panel = importPanel()) {
        dialogs.chooseFiles(panel, [this](QList<QUrl> files) {
            answer = std::move(files);
            ++answers;
        });
    }
    // The count covers all calls since the portal was made, so a second choice in a test has to
    // wait for 2.
    bool waitForCall(qsizetype count = 1) { return spinUntil([&] { return portal->calls().size() == count; }); }

    // The bus is declared before the portal, which needs its address, and so also outlives it.
    PrivateDBus bus{PrivateDBus::Services::none};
    std::unique_ptr<FakeFileChooserPortal> portal = std::make_unique<FakeFileChooserPortal>(bus.address());
    // Empty optional: no answer yet. Empty list: answered, with no file chosen.
    std::optional<QList<QUrl>> answer;
    int answers = 0;
};

} // namespace

TEST(PortalFileChooserNames, theRequestPathIsTheSendersNameAndTheToken) {
    // The colon goes and the dot becomes an underscore, so :1.42 turns into 1_42. Name and token
    // are enough, so the path can be worked out before the portal replies.
    EXPECT_EQ(PortalFileChooser::requestPathFor(u":1.42"_s, u"murmurscribe_0a"_s),
              u"/org/freedesktop/portal/desktop/request/1_42/murmurscribe_0a"_s);
}

TEST(PortalFileChooserNames, onlyStrictLocalFileURIsAreKeptWithTheirEncoding) {
    struct Case {
        const char* uri;
        bool kept;
    };
    const Case cases[] = {
        {"file:///home/u/caf%E9.mp3", true},
        {"file:///home/u/two%20words.mkv", true},
        {"file:///home/u/a%zz.mp3", false},
        {"file://otherhost/home/u/a.mp3", false},
        {"smb://server/share/a.mp3", false},
        {"file://", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        // One URI goes in at a time, so a refused one must give an empty list, not a list with an
        // invalid URL in it.
        const QList<QUrl> files = PortalFileChooser::fileURLsOf({QString::fromLatin1(c.uri)});
        ASSERT_EQ(files.size(), c.kept ? 1 : 0);
        if (c.kept) {
            EXPECT_EQ(files.constFirst().toEncoded(), QByteArray(c.uri));
        }
    }
}

// The portal names the files by URI, so names that are no UTF-8, and one as
// long as a name may be, come back as exactly their bytes.
TEST_F(PortalFileChooserTest, theChosenFilesKeepTheBytesOfTheirNames) {
    ASSERT_TRUE(portal->isOnBus());
    const TempDir folder;
    ByteNamedFiles named(folder.path());
    const QByteArray latin1 = named.write("caf\xe9 talk.mp3", "audio");
    // 251 bytes and the four of ".mkv" make 255, the usual limit for a file name on Linux. As URI
    // each E9 byte takes three characters, so the encoded name is far longer than the name itself.
    const QByteArray longest = named.write(QByteArray(251, '\xe9') + ".mkv", "video");
    ASSERT_EQ(longest.size() - longest.lastIndexOf('/') - 1, 255);
    const QByteArray latin1URI = fileURLFromFileSystemPath(latin1).toEncoded();
    const QByteArray longestURI = fileURLFromFileSystemPath(longest).toEncoded();

    QtDialogService dialogs(client());
    choose(dialogs);
    ASSERT_TRUE(waitForCall());
    const FakeFileChooserPortal::Call& call = portal->calls().constFirst();
    EXPECT_EQ(call.title, u"Import Audio or Video"_s);
    EXPECT_TRUE(call.multiple);
    EXPECT_FALSE(call.handleToken.isEmpty());
    // Both patterns belong to one filter, whose label is the patterns joined by a blank, so the
    // panel shows both kinds of file at once.
    const QList<PortalFileFilter> filters{
        {u"*.mp3 *.mkv"_s, {{0, u"*.mp3"_s}, {0, u"*.mkv"_s}}}};
    EXPECT_EQ(call.filters, filters);
    // The portal has been asked but has not answered: no Qt dialog may open beside it, and the
    // callback must not have run.
    EXPECT_EQ(visibleFileDialog(), nullptr);
    EXPECT_EQ(answer, std::nullopt);

    portal->choose({QString::fromLatin1(latin1URI), QString::fromLatin1(longestURI)});
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    ASSERT_EQ(answer->size(), 2);
    // Compared as path bytes and again as encoded URI, since a detour through text would lose the
    // E9 bytes in either form.
    EXPECT_EQ(fileSystemPathOf(answer->at(0)), latin1);
    EXPECT_EQ(fileSystemPathOf(answer->at(1)), longest);
    EXPECT_EQ(answer->at(0).toEncoded(), latin1URI);
    EXPECT_EQ(answer->at(1).toEncoded(), longestURI);
    EXPECT_EQ(answers, 1);
}

// The portal's panel starts at home, then where the last choice was made.
TEST_F(PortalFileChooserTest, thePanelStartsAtHomeThenWhereTheLastChoiceWasMade) {
    const TempDir home;
    ASSERT_TRUE(QDir().mkpath(home.file(u"music"_s)));
    QtDialogService dialogs(client(), {home.path(), home.file(u"Documents"_s)});
    choose(dialogs);
    ASSERT_TRUE(waitForCall());
    // The folder travels as raw bytes with a closing NUL, which is part of the comparison. The
    // start is home itself, not the Documents folder passed next to it.
    EXPECT_EQ(portal->calls().constFirst().currentFolder, QFile::encodeName(home.path()) + '\0');
    // The music folder exists but a.mp3 does not; the next panel takes its folder from the chosen
    // path.
    portal->choose({QUrl::fromLocalFile(home.file(u"music/a.mp3"_s)).toString()});
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));

    choose(dialogs);
    ASSERT_TRUE(waitForCall(2));
    EXPECT_EQ(portal->calls().constLast().currentFolder, QFile::encodeName(home.file(u"music"_s)) + '\0');
    // The choice ends before the test does: a reply still in flight when the
    // client's connection is dropped crashes Qt 6.4's D-Bus thread later.
    portal->cancel();
    // Counts answers because answer still holds the first choice and would end the wait at once.
    ASSERT_TRUE(spinUntil([&] { return answers == 2; }));
}

TEST_F(PortalFileChooserTest, oneFileAtATimeAsksForOne) {
    QtDialogService dialogs(client());
    FilePanelSpec panel = importPanel(false);
    panel.fileNamePatterns.clear();
    choose(dialogs, panel);
    ASSERT_TRUE(waitForCall());
    EXPECT_FALSE(portal->calls().constFirst().multiple);
    // No patterns must mean no filter at all, not one with an empty list that would match nothing.
    EXPECT_TRUE(portal->calls().constFirst().filters.isEmpty());
    portal->choose({u"file:///videos/one.mkv"_s});
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QList<QUrl>{QUrl(u"file:///videos/one.mkv"_s)});
}

// Cancel and a portal's own failure both end the choice with nothing.
TEST_F(PortalFileChooserTest, aCancelledOrFailedChoiceAnswersNothing) {
    QtDialogService dialogs(client());
    choose(dialogs);
    ASSERT_TRUE(waitForCall(1));
    portal->cancel();
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->isEmpty());

    // Cleared so that the next wait is for the second choice and not satisfied by the first.
    answer.reset();
    choose(dialogs);
    ASSERT_TRUE(waitForCall(2));
    // The token is part of the request path, so a fresh one keeps an answer to the first request
    // from being taken for the second.
    EXPECT_NE(portal->calls().at(0).handleToken, portal->calls().at(1).handleToken);
    portal->fail();
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->isEmpty());
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(visibleFileDialog(), nullptr);
}

// Any program on the bus can send a signal to the request's path: only the
// portal's answer counts.
TEST_F(PortalFileChooserTest, aResponseFromAnotherSenderIsIgnored) {
    QtDialogService dialogs(client());
    choose(dialogs);
    ASSERT_TRUE(waitForCall());
    const QDBusConnection intruder = QDBusConnection::connectToBus(bus.address(), u"file-chooser-intruder"_s);
    // Aimed at the real request path, so nothing but the sender tells it from the portal's answer.
    FakeFileChooserPortal::forgeResponse(intruder, portal->calls().constFirst().requestPath,
                                         {u"file:///etc/shadow"_s});
    portal->choose({u"file:///home/u/talk.mp3"_s});
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QList<QUrl>{QUrl(u"file:///home/u/talk.mp3"_s)});
    // Had the forged response ended the choice, the answer would name the other file.
    EXPECT_EQ(answers, 1);
    QDBusConnection::disconnectFromBus(u"file-chooser-intruder"_s);
}

// A portal that goes away mid-choice will never answer.
TEST_F(PortalFileChooserTest, aPortalThatLeavesTheBusEndsTheChoice) {
    QtDialogService dialogs(client());
    choose(dialogs);
    ASSERT_TRUE(waitForCall());
    portal->leaveBus();
    // No response is sent here, so the choice can end just by noticing that the portal is gone.
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->isEmpty());
}

// A session bus without the portal still gets a panel: the program's own.
TEST_F(PortalFileChooserTest, withoutThePortalTheProgramsOwnPanelOpens) {
    portal.reset();
    QtDialogService dialogs(client());
    choose(dialogs);
    ASSERT_TRUE(spinUntil([] { return visibleFileDialog() != nullptr; }));
    // A QPointer turns null if the dialog is deleted, which may follow from closing it.
    QPointer<QFileDialog> dialog = visibleFileDialog();
    EXPECT_EQ(dialog->windowTitle(), u"Import Audio or Video"_s);
    EXPECT_EQ(answer, std::nullopt);
    dialog->reject();
    // Checked without spinning: rejecting the dialog has to run the callback before reject
    // returns.
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isEmpty());
}
