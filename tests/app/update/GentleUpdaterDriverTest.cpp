/*
 * Runs the updater and its driver against a real loopback HTTP server, with a fake clock, dialogs
 * and desktop around them. A test publishes a feed and a package, triggers a check by advancing
 * the clock or through the menu call, and lets the work settle. It then reads the outcome from the
 * badge, the dialogs, the log, the update folder and the server's request counts. Staging has to
 * come before installing: the package is downloaded and checked first, and a confirmation later
 * hands it to the desktop.
 */
#include "app/update/GentleUpdaterDriver.h"

#include "app/update/UpdateHarness.h"
#include "platform/update/QtNetworkUpdateTransport.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"

#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Phase = UpdateBadgeModel::Phase;

namespace {

// 27 bytes repeated 4096 times make 110,592 bytes. The size cases below announce this length and
// serve one byte less or one byte more.
const QByteArray kPackage = QByteArray("murmurscribe 1.6.2 package ").repeated(4096);
const QString kPackagePath = u"/downloads/murmurscribe-1.6.2.deb"_s;
const QString kRefusalTitle = u"Cannot Quit While Recording"_s;

// The driver and updater against an appcast on a real loopback server.
struct UpdateWorld {
    // The feed starts without entries, so a test that offers nothing gets a valid answer with no
    // newer version.
    UpdateWorld() { server.serve(u"/appcast.xml"_s, appcastXml({})); }

    // Size, digest and signature are all made from kPackage with the harness's key. The refusal
    // cases start from this entry and spoil one property at a time.
    AppcastEntry genuineEntry() const {
        return signedEntry(harness.key, u"1.6.2"_s, server.url(kPackagePath).toString(), kPackage);
    }
    // The feed offers 1.6.2 as `entry` describes it, beside an older
    // version; the server holds `served` as the package.
    void offer(const AppcastEntry& entry, LoopbackHttpServer::Response served) {
        // The older entry comes first in the feed, so 1.6.2 has to be chosen by its version and
        // not by its position.
        const AppcastEntry older =
            signedEntry(harness.key, u"1.5.0"_s, server.url(u"/old.deb"_s).toString(), QByteArray("old"));
        server.serve(u"/appcast.xml"_s, appcastXml({older, entry}));
        server.serve(kPackagePath, std::move(served));
    }
    void offerGenuine() { offer(genuineEntry(), {200, kPackage, true, {}}); }

    bool startAndRunBackgroundCheck() {
        // Callable repeatedly in one test: a later call finds the updater started and only moves
        // the clock on by another interval.
        if (!harness.updater().isStarted())
            harness.updater().start();
        harness.clock.advance(std::chrono::milliseconds(Updater::kUpdateCheckInterval));
        return harness.settle();
    }
    // A background check finds 1.6.2 and the badge downloads it.
    bool stageGenuineUpdate() {
        offerGenuine();
        // The steps run in order and stop at the first that fails. The last one asks for a file on
        // disk, since settling alone doesn't show that the download was accepted.
        return startAndRunBackgroundCheck() && downloadFromBadge() && !stagedPackage().isEmpty();
    }
    // Clicks the badge while an update is available, as the sidebar does.
    bool downloadFromBadge() {
        // The result tells only whether the work came to rest. A refused package also returns
        // true, so callers check the badge or the folder themselves.
        harness.driver().startUpdateFromBadge();
        return harness.settle();
    }
    // Clicks the ready badge and answers the confirmation.
    bool confirmInstall() {
        harness.driver().confirmInstall(u"1.6.2"_s);
        // Dialogs stay counted after they are answered, so last() may be an older one. Comparing
        // the title keeps the press from landing on, say, an earlier refusal when no confirmation
        // appeared.
        if (harness.dialogs.count() == 0 || harness.dialogs.last().title != u"Install Murmurscribe 1.6.2?"_s)
            return false;
        harness.dialogs.press(0);
        return harness.settle();
    }
    // Overwrites the staged package's first byte, as a damaged disk or
    // another program could.
    bool changeStagedPackage() const {
        // ReadWrite opens the file without truncating it, so the size stays the same and only the
        // content differs. The file is closed on return, which puts the change on disk before the
        // caller goes on.
        QFile staged(stagedPackage());
        return staged.open(QIODevice::ReadWrite) && staged.seek(0) && staged.write("X") == 1;
    }
    QString stagedPackage() const {
        // Gives an empty string unless the folder holds exactly one file, so leftovers beside the
        // package count as failure just like a missing package.
        const QStringList files = harness.filesInUpdateFolder();
        return files.size() == 1 ? harness.updateFolder() + u"/"_s + files.first() : QString();
    }

    // The order of these members matters: the harness is built from the transport and the server's
    // address, so both must come before it, and both outlive it on destruction.
    LoopbackHttpServer server;
    QtNetworkUpdateTransport transport;
    UpdateHarness harness{transport, server.url()};
    LogCapture log;
};

} // namespace

TEST(GentleUpdaterDriver, backgroundChecksNeverShowAWindowAndOnlyMoveTheBadge) {
    struct Case {
        const char* name;
        std::function<void(UpdateWorld&)> arrange;
        Phase badge;
    };
    // A check that finds no newer version and a check that fails end alike here: idle badge and no
    // dialog.
    const Case cases[] = {
        {"a newer version", [](UpdateWorld& w) { w.offerGenuine(); }, Phase::available(u"1.6.2"_s)},
        {"nothing newer", [](UpdateWorld&) {}, Phase::idle()},
        {"server error", [](UpdateWorld& w) { w.server.serve(u"/appcast.xml"_s, {503, "busy", true, {}}); },
         Phase::idle()},
        {"not an appcast", [](UpdateWorld& w) { w.server.serve(u"/appcast.xml"_s, QByteArray("<html/>")); },
         Phase::idle()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWorld w;
        c.arrange(w);
        // Starts from a phase that none of the cases expects. Beginning at idle, the three idle
        // cases would pass even if the check never touched the badge.
        w.harness.badge.setPhase(Phase::ready(u"stale"_s));
        ASSERT_TRUE(w.startAndRunBackgroundCheck());
        EXPECT_EQ(w.harness.badge.phase(), c.badge);
        EXPECT_EQ(w.harness.dialogs.count(), 0);
        // Finding a version isn't enough to fetch it; the package is requested only after a click.
        EXPECT_EQ(w.server.requestCount(kPackagePath), 0);
        EXPECT_TRUE(w.harness.desktop.opened.isEmpty());
    }
}

TEST(GentleUpdaterDriver, feedRequestCarriesTheDeviceIdentifierAndUsageFlags) {
    UpdateWorld w;
    w.offerGenuine();
    ASSERT_TRUE(w.startAndRunBackgroundCheck());
    // Starting plus one interval makes exactly one feed request. The assertion also guards first()
    // below against an empty list.
    ASSERT_EQ(w.server.requestCount(u"/appcast.xml"_s), 1);
    const QUrlQuery query(QUrl(w.server.requests().first()));
    const QString identifier = w.harness.settings.values().value(u"analyticsDeviceId"_s).toString();
    EXPECT_FALSE(identifier.isEmpty());
    EXPECT_EQ(query.queryItemValue(u"t"_s), identifier);
    EXPECT_EQ(query.queryItemValue(u"m"_s), u"0"_s);
    // No stored backend: the system speech backend.
    EXPECT_EQ(query.queryItemValue(u"s"_s), u"6"_s);
    // The identifier travels in the request but must stay out of the log. Every string contains
    // the empty one, so this loop also depends on the identifier having a value.
    for (const QString& line : w.log.lines())
        EXPECT_FALSE(line.contains(identifier)) << line.toStdString();
}

TEST(GentleUpdaterDriver, backgroundCheckShowsReadyOnceTheUpdateIsDownloaded) {
    UpdateWorld w;
    ASSERT_TRUE(w.stageGenuineUpdate());
    EXPECT_EQ(w.harness.badge.phase(), Phase::ready(u"1.6.2"_s));

    // Setting the badge back by hand means that the second check itself has to find the staged
    // package and report it as ready.
    w.harness.badge.setPhase(Phase::idle());
    ASSERT_TRUE(w.startAndRunBackgroundCheck());
    EXPECT_EQ(w.harness.badge.phase(), Phase::ready(u"1.6.2"_s));
    EXPECT_EQ(w.harness.dialogs.count(), 0);
    // Still one request after two checks: the staged copy is used again and not downloaded anew.
    EXPECT_EQ(w.server.requestCount(kPackagePath), 1);
}

TEST(GentleUpdaterDriver, aStagedPackageThatChangedIsNeverOfferedAsReady) {
    UpdateWorld w;
    ASSERT_TRUE(w.stageGenuineUpdate());
    ASSERT_TRUE(w.changeStagedPackage());

    w.harness.badge.setPhase(Phase::idle());
    ASSERT_TRUE(w.startAndRunBackgroundCheck());
    // The check looks at the staged file's content, not just at its presence. One changed byte
    // drops the file and takes the badge back to available.
    EXPECT_EQ(w.harness.badge.phase(), Phase::available(u"1.6.2"_s));
    EXPECT_EQ(w.harness.filesInUpdateFolder(), QStringList());
    EXPECT_EQ(w.harness.dialogs.count(), 0);

    // The badge downloads it afresh, and only that copy is ready.
    ASSERT_TRUE(w.downloadFromBadge());
    EXPECT_EQ(w.server.requestCount(kPackagePath), 2);
    EXPECT_EQ(w.harness.badge.phase(), Phase::ready(u"1.6.2"_s));
    ASSERT_FALSE(w.stagedPackage().isEmpty());
    QFile fresh(w.stagedPackage());
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    EXPECT_EQ(fresh.readAll(), kPackage);
}

TEST(GentleUpdaterDriver, menuCheckAsksAndTellsWhenNothingIsNewer) {
    UpdateWorld w;
    w.harness.updater().start();
    // The stale version lets the final idle phase show that the check cleared the badge.
    w.harness.badge.setPhase(Phase::available(u"stale"_s));
    w.harness.updater().checkForUpdates();
    // The answer arrives over a socket, so the test waits for the dialog itself and settles only
    // once the dialog has been answered.
    ASSERT_TRUE(spinUntil([&] { return w.harness.dialogs.count() == 1; }));
    const AlertSpec upToDate = w.harness.dialogs.last();
    EXPECT_EQ(upToDate.title, u"You're Up to Date"_s);
    EXPECT_TRUE(upToDate.message.contains(u"1.6.1"_s));
    EXPECT_EQ(upToDate.buttons, QStringList{u"OK"_s});
    EXPECT_FALSE(upToDate.activateApplication);
    // The check counts as running until its dialog is answered, and no other can be started
    // meanwhile.
    EXPECT_FALSE(w.harness.updater().canCheckForUpdates());

    w.harness.dialogs.press(0);
    ASSERT_TRUE(w.harness.settle());
    EXPECT_EQ(w.harness.badge.phase(), Phase::idle());
}

TEST(GentleUpdaterDriver, menuCheckThatFailsSaysWhyAndKeepsTheLastFoundVersion) {
    struct Case {
        const char* name;
        bool foundBefore;
        Phase badge;
    };
    // Both cases end in the same HTTP 503. What differs is whether an earlier check found 1.6.2,
    // which the failure must not erase from the badge.
    const Case cases[] = {
        {"nothing found before", false, Phase::idle()},
        {"1.6.2 found before", true, Phase::available(u"1.6.2"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWorld w;
        if (c.foundBefore) {
            w.offerGenuine();
            ASSERT_TRUE(w.startAndRunBackgroundCheck());
        } else {
            w.harness.updater().start();
        }
        // Replaces the feed only after the first check is over, so that check still saw the offer.
        w.server.serve(u"/appcast.xml"_s, {503, "busy", true, {}});
        w.harness.updater().checkForUpdates();
        ASSERT_TRUE(spinUntil([&] { return w.harness.dialogs.count() == 1; }));
        EXPECT_EQ(w.harness.dialogs.last().title, u"Update Check Failed"_s);
        EXPECT_EQ(w.harness.dialogs.last().message, u"The update server answered with an error (HTTP 503)."_s);
        EXPECT_TRUE(w.log.contains(u"[GentleUpdater] Updater error: The update server answered with an error (HTTP 503)."_s));
        w.harness.dialogs.press(0);
        ASSERT_TRUE(w.harness.settle());
        EXPECT_EQ(w.harness.badge.phase(), c.badge);
    }
}

TEST(GentleUpdaterDriver, menuCheckOffersTheNewerVersionAndDownloadsOnlyWhenAsked) {
    struct Case {
        const char* name;
        int button;
        Phase badge;
        int downloads;
    };
    // The button is an index into the dialog's buttons: 0 downloads at once and 1 puts it off,
    // which leaves the version available with no package request.
    const Case cases[] = {
        {"later", 1, Phase::available(u"1.6.2"_s), 0},
        {"download", 0, Phase::ready(u"1.6.2"_s), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWorld w;
        w.offerGenuine();
        w.harness.updater().start();
        w.harness.updater().checkForUpdates();
        ASSERT_TRUE(spinUntil([&] { return w.harness.dialogs.count() == 1; }));
        EXPECT_EQ(w.harness.dialogs.last().title, u"A New Version of Murmurscribe Is Available"_s);
        EXPECT_TRUE(w.harness.dialogs.last().message.contains(u"1.6.2"_s));
        w.harness.dialogs.press(c.button);
        ASSERT_TRUE(w.harness.settle());
        EXPECT_EQ(w.harness.badge.phase(), c.badge);
        EXPECT_EQ(w.server.requestCount(kPackagePath), c.downloads);
        // Downloading never installs by itself.
        EXPECT_EQ(w.harness.dialogs.count(), 1);
        EXPECT_TRUE(w.harness.desktop.opened.isEmpty());
    }
}

TEST(GentleUpdaterDriver, refusesAPackageThatDoesNotCheckOut) {
    struct Case {
        const char* name;
        std::function<void(UpdateWorld&)> arrange;
        QString message;
        int downloads;
    };
    const QString badSignature =
        u"The downloaded update is not signed by the makers of Murmurscribe, so it was not installed."_s;
    const QString wrongLength = u"The downloaded update does not have the announced size, so it was not installed."_s;
    // Each case breaks one thing and names the message it must cause, so a refusal for another
    // reason fails the test. The last column shows whether the refusal came before or after the
    // package was fetched.
    const Case cases[] = {
        {"signed by another key",
         [](UpdateWorld& w) {
             // Size and digest are right here, as the entry is made from the served bytes; only
             // the key is a different one.
             UpdateSigningKey stranger;
             w.offer(signedEntry(stranger, u"1.6.2"_s, w.server.url(kPackagePath).toString(), kPackage),
                     {200, kPackage, true, {}});
         },
         badSignature, 1},
        {"package replaced along with its digest",
         [](UpdateWorld& w) {
             QByteArray other = kPackage;
             // Changing the first letter keeps the length, and the digest below is computed from
             // the changed bytes. Size and checksum therefore agree, and only the signature, still
             // made for kPackage, can expose the swap.
             other[0] = 'M';
             AppcastEntry entry = w.genuineEntry();
             entry.sha256Hex = QString::fromLatin1(QCryptographicHash::hash(other, QCryptographicHash::Sha256).toHex());
             w.offer(entry, {200, other, true, {}});
         },
         badSignature, 1},
        {"shorter than announced",
         [](UpdateWorld& w) { w.offer(w.genuineEntry(), {200, kPackage.left(kPackage.size() - 1), true, {}}); },
         wrongLength, 1},
        // The server holds the connection open past the extra byte: a close
        // racing the client's abort lets Qt resend the request on its own.
        {"longer than announced, without a length header",
         [](UpdateWorld& w) {
             // This call is needed for the feed; the empty package it serves is replaced by the
             // resource below.
             w.offer(w.genuineEntry(), {200, {}, false, {}});
             LoopbackHttpServer::Resource longer{.data = kPackage + kPackage};
             longer.fault.contentLength = LoopbackHttpServer::omitted;
             // Twice the package is on offer, but the server stalls after 110,593 bytes. One byte
             // over the announced 110,592 has to be enough for the refusal, without waiting for an
             // end that doesn't come.
             longer.fault.stallAfterBodyBytes = kPackage.size() + 1;
             w.server.serveResource(kPackagePath, std::move(longer));
         },
         wrongLength, 1},
        {"digest differs",
         [](UpdateWorld& w) {
             AppcastEntry entry = w.genuineEntry();
             // 64 hex digits, the length of a SHA-256 digest, so the value is well formed and
             // merely doesn't match.
             entry.sha256Hex = u"00"_s.repeated(32);
             w.offer(entry, {200, kPackage, true, {}});
         },
         u"The downloaded update does not match its published checksum, so it was not installed."_s, 1},
        {"not signed at all",
         [](UpdateWorld& w) {
             AppcastEntry entry = w.genuineEntry();
             // A missing signature is known from the feed alone, so the refusal comes before any
             // package request.
             entry.signatureBase64.clear();
             w.offer(entry, {200, kPackage, true, {}});
         },
         u"The offered update is not signed, so it was not downloaded."_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWorld w;
        c.arrange(w);
        ASSERT_TRUE(w.startAndRunBackgroundCheck());
        ASSERT_TRUE(w.downloadFromBadge());
        EXPECT_TRUE(w.log.contains(u"[GentleUpdater] Updater error: "_s + c.message));
        EXPECT_EQ(w.harness.badge.phase(), Phase::available(u"1.6.2"_s));
        EXPECT_EQ(w.server.requestCount(kPackagePath), c.downloads);
        // A refused download leaves nothing behind that a later check could take for a staged
        // update.
        EXPECT_EQ(w.harness.filesInUpdateFolder(), QStringList());
        EXPECT_TRUE(w.harness.desktop.opened.isEmpty());
        EXPECT_EQ(w.harness.dialogs.count(), 0);
    }
}

TEST(GentleUpdaterDriver, reportsDownloadProgressOnlyWhenTheSizeIsKnown) {
    for (const bool sendLength : {true, false}) {
        SCOPED_TRACE(sendLength ? "with a length" : "without a length");
        UpdateWorld w;
        w.offer(w.genuineEntry(), {200, kPackage, sendLength, {}});
        ASSERT_TRUE(w.startAndRunBackgroundCheck());
        // Drops the phases recorded during the check, so the list below holds the download alone.
        w.harness.phases.clear();
        ASSERT_TRUE(w.downloadFromBadge());

        QList<std::optional<double>> progress;
        for (const Phase& phase : w.harness.phases) {
            if (phase.kind == UpdateBadgeModel::Kind::downloading)
                progress.append(phase.progress);
        }
        // At least the opening step and the final one must be there. This also makes first() and
        // last() valid; with just these two the loop below has nothing to look at.
        ASSERT_GE(progress.size(), 2);
        EXPECT_EQ(progress.first(), std::nullopt);
        // The last step is the check of the complete package.
        EXPECT_EQ(progress.last(), std::optional(1.0));
        // Skips the first and last entries, which are checked above. With a length each step lies
        // above 0 and at most at 1; without one each stays unknown.
        for (qsizetype i = 1; i + 1 < progress.size(); ++i) {
            if (sendLength) {
                ASSERT_TRUE(progress[i].has_value());
                EXPECT_LE(*progress[i], 1.0);
                EXPECT_GT(*progress[i], 0.0);
            } else {
                EXPECT_EQ(progress[i], std::nullopt);
            }
        }
        EXPECT_EQ(w.harness.badge.phase(), Phase::ready(u"1.6.2"_s));
    }
}

TEST(GentleUpdaterDriver, refusesToInstallWhileARecordingRuns) {
    UpdateWorld w;
    ASSERT_TRUE(w.stageGenuineUpdate());
    const QString staged = w.stagedPackage();
    ASSERT_FALSE(staged.isEmpty());

    w.harness.recording = true;
    ASSERT_TRUE(w.confirmInstall());
    // The confirmation was the first dialog and the refusal is the second, since answered dialogs
    // stay in the count.
    ASSERT_TRUE(spinUntil([&] { return w.harness.dialogs.count() == 2; }));
    EXPECT_TRUE(w.log.contains(u"[GentleUpdater] Install/relaunch refused — recording in progress (refuse)"_s));
    EXPECT_EQ(w.harness.dialogs.last().title, kRefusalTitle);
    EXPECT_EQ(w.harness.badge.phase(), Phase::ready(u"1.6.2"_s));
    EXPECT_TRUE(w.harness.desktop.opened.isEmpty());
    EXPECT_FALSE(w.harness.driver().isInstallingUpdate());
    EXPECT_TRUE(w.harness.exits.isEmpty());
    // The refused update stays for a later confirmation.
    EXPECT_EQ(w.stagedPackage(), staged);

    // Closes the refusal before asking again; the recording has to be over by the time of the
    // second confirmation.
    w.harness.dialogs.press(0);
    w.harness.recording = false;
    ASSERT_TRUE(w.confirmInstall());
    // The same path as before the refusal, so it is the kept file that gets opened.
    EXPECT_EQ(w.harness.desktop.opened, QStringList{staged});
    EXPECT_EQ(w.harness.desktop.openedBytes, kPackage);
    EXPECT_TRUE(w.harness.driver().isInstallingUpdate());
    // The install ends the application through the quit path, without a
    // second decision.
    EXPECT_EQ(w.harness.exits, QStringList{u"exit(0)"_s});
    EXPECT_EQ(w.server.requestCount(kPackagePath), 1);
}

TEST(GentleUpdaterDriver, neverHandsOverAStagedPackageThatChangedAfterItsCheck) {
    UpdateWorld w;
    ASSERT_TRUE(w.stageGenuineUpdate());
    ASSERT_TRUE(w.changeStagedPackage());

    // The changed copy is dropped; what the desktop gets is a fresh
    // download that passed the checks.
    ASSERT_TRUE(w.confirmInstall());
    // One confirmation covers the whole path: the changed file is found, a second copy is fetched
    // and checked, and then that copy is opened.
    EXPECT_EQ(w.server.requestCount(kPackagePath), 2);
    ASSERT_EQ(w.harness.desktop.opened.size(), 1);
    QFile opened(w.harness.desktop.opened.first());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), kPackage);
    // Replacing the changed copy isn't treated as an error, so nothing is logged as one.
    EXPECT_EQ(w.log.countStartingWith(u"[GentleUpdater] Updater error: "_s), 0);
}

TEST(GentleUpdaterDriver, aFailedHandOverKeepsTheApplicationRunning) {
    UpdateWorld w;
    ASSERT_TRUE(w.stageGenuineUpdate());
    w.harness.desktop.accept = false;
    ASSERT_TRUE(w.confirmInstall());
    // The fake desktop records the attempt even though it refuses it. The hand-over was tried,
    // then, and the application must stay because of its result.
    EXPECT_EQ(w.harness.desktop.opened.size(), 1);
    EXPECT_TRUE(w.harness.exits.isEmpty());
    EXPECT_FALSE(w.harness.driver().isInstallingUpdate());
    EXPECT_TRUE(w.log.contains(u"[GentleUpdater] Updater error: The update could not be opened for installation."_s));
}
