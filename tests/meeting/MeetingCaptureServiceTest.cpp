#include "meeting/capture/MeetingCaptureService.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/meeting/FakeMicrophoneCapture.h"
#include "fakes/meeting/FakeSystemAudioCapture.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingSystemStreamRestart.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/systemaudio/SystemAudioSource.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;
using Cache = ScreenRecordingPermissionCache::State;
using ReceiptKind = MeetingSystemAudioFailureReceipt::Kind;
using Stage = MeetingSystemAudioFailureReceipt::Stage;

namespace {

// Preflight and request give the same answer, so asking again cannot turn a refusal into a grant.
class ScriptedScreenAccess final : public ScreenCaptureAccess {
public:
    bool granted = true;
    bool preflight() const override { return granted; }
    bool request() const override { return granted; }
    bool openSettings() const override { return false; }
};

// Answers the query for shareable content. It offers no stream, because in these tests the audio
// side is the separate FakeSystemAudioCapture.
class ScriptedContentSource final : public SystemAudioSource {
public:
    std::exception_ptr failure;
    SystemAudioShareableContent content;
    // Counted before the failure is thrown, so a failed query counts too. Zero therefore means
    // that the service did not ask at all.
    int queries = 0;

    QCoro::Task<SystemAudioShareableContent> shareableContent() override {
        ++queries;
        if (failure)
            std::rethrow_exception(failure);
        co_return content;
    }
    std::shared_ptr<SystemAudioStream> makeStream(const SystemAudioStreamSetup&, SystemAudioStreamDelegate&) override {
        return nullptr;
    }
};

// Counts what the service passes on and lets the test decide whether a dead stream is taken over.
// It leaves the stop wait and the receipt to the base class.
class RecordingStreamRestart final : public MeetingSystemStreamRestart {
public:
    bool takesStops = false;
    int resets = 0;
    // Counts refused offers as well as accepted ones, so it shows whether a stream's end reached
    // the restarter at all.
    int offeredStops = 0;
    std::vector<double> pads;
    void reset() override { ++resets; }
    bool handleStreamStop(std::exception_ptr) override {
        ++offeredStops;
        return takesStops;
    }
    void noteSilencePadded(double seconds) override { pads.push_back(seconds); }
    void timelineRejected(const QString&) override {}
    bool isRestarting() const override { return false; }
};

std::exception_ptr streamError(int code) {
    return std::make_exception_ptr(SystemAudioStreamError(code, u"scripted"_s));
}

// Gives nullopt both for no error and for an error of another type. A comparison with nullopt thus
// does not prove success by itself; the callers also check isCapturing.
std::optional<CaptureError::Kind> kindOf(const std::exception_ptr& error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError& capture) {
        return capture.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// The wrapped error of a CaptureError: its domain, code and text.
struct Wrapped {
    QString domain;
    qint64 code = 0;
    QString text;
};

// Looks one level into a CaptureError. No error, an error of another type and a CaptureError
// without an inner one all give empty fields, so a wrong error shows up as a failed comparison
// instead of an escaping exception.
Wrapped wrappedOf(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError& capture) {
        if (!capture.underlyingError())
            return {};
        try {
            std::rethrow_exception(capture.underlyingError());
        } catch (const Error& inner) {
            return {inner.errorDomain(), inner.domainCode(), inner.userText()};
        } catch (...) {
        }
    } catch (...) {
    }
    return {};
}

// Handles what has been posted so far and does not wait for more, so it belongs after the callback
// whose effect is to be seen.
void deliverPosted() {
    QCoreApplication::sendPostedEvents();
}

class MeetingCaptureServiceTest : public ::testing::Test {
protected:
    // Two applications, with the wanted one second, so finding the target takes a real match and
    // not just the first entry. The log line with apps=2 and windows=0 follows from this content.
    MeetingCaptureServiceTest() {
        content.content.displays = {u"default"_s};
        content.content.applications = {{u"org.example.Other"_s, 11}, {u"us.zoom.xos"_s, 42}};
    }

    // The microphone path has to be present exactly when a microphone is requested; asking for one
    // without a path is an error that has its own test case.
    MeetingTrackDestinations destinations(bool withMicrophone = true) const {
        MeetingTrackDestinations result;
        result.systemAudioURL = folder.file(u"session/system.m4a"_s);
        if (withMicrophone)
            result.microphoneAudioURL = folder.file(u"session/mic.wav"_s);
        return result;
    }

    // Returns the error of a failed start, or null if the start went through. Without a given
    // destination it uses the fixture's own, with a microphone path to match the request.
    std::exception_ptr startFails(bool includeMicrophone, std::optional<MeetingTrackDestinations> where = {}) {
        try {
            runTask(manager.startCapture(u"us.zoom.xos"_s, includeMicrophone, MeetingAudioHostKind::app,
                                         where.value_or(destinations(includeMicrophone))));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // For tests that need a running capture. A start that degraded to one side passes here too, so
    // tests about a missing side check that separately.
    void start(bool includeMicrophone = true) {
        ASSERT_FALSE(startFails(includeMicrophone));
        ASSERT_TRUE(manager.isCapturing());
    }

    TempDir folder;
    FakeClock clock;
    FakeSystemAudioCapture system;
    FakeMicrophoneCapture microphone;
    ScriptedContentSource content;
    ScriptedScreenAccess screenAccess;
    ScreenRecordingPermissionCache cache;
    RecordingStreamRestart restart;
    FaultInjectingFileOps files;
    LogCapture log;
    // Built from the members above it, so it has to stay last: they must exist before it and
    // outlive it.
    MeetingCaptureService manager{
        {system, microphone, content, screenAccess, cache, restart, files, clock, clock}};
};

} // namespace

TEST_F(MeetingCaptureServiceTest, startsBothSidesAndNamesTheTargetApplication) {
    // The fields are the requested route, the one in effect and whether it was a fallback. The
    // first two differ here so that a mix-up of requested and effective would be noticed below.
    microphone.startResult = {MeetingMicrophoneRouteCategory::automatic, MeetingMicrophoneRouteCategory::builtIn,
                              false};
    start();
    EXPECT_EQ(system.startedPaths, std::vector<QString>{destinations().systemAudioURL});
    ASSERT_EQ(microphone.starts.size(), 1U);
    EXPECT_EQ(microphone.starts[0].first, *destinations().microphoneAudioURL);
    // The start passes on the generation the microphone reports at that time, unchanged.
    EXPECT_EQ(microphone.starts[0].second, microphone.generation);
    EXPECT_FALSE(manager.systemAudioUnavailable());
    EXPECT_FALSE(manager.microphoneUnavailable());
    // Reading the content successfully is what proves the permission, so the cache moves from
    // unknown to granted.
    EXPECT_EQ(cache.state(), Cache::granted);
    EXPECT_EQ(manager.microphoneEffectiveRouteCategory(), MeetingMicrophoneRouteCategory::builtIn);
    // The restarter is cleared at each start, so that nothing from an earlier meeting reaches the
    // new one.
    EXPECT_EQ(restart.resets, 1);
    EXPECT_TRUE(log.contains(u"[MeetingCapture] Starting capture (bundle=us.zoom.xos, mic=true)"_s));
    EXPECT_TRUE(log.contains(u"[MeetingCapture] ScreenCaptureKit permission/content OK — apps=2, windows=0"_s));
    EXPECT_TRUE(log.contains(u"[MeetingCapture] Target app: us.zoom.xos (us.zoom.xos)"_s));
    EXPECT_TRUE(log.contains(u"[MeetingCapture] ✅ Microphone track started"_s));
    EXPECT_TRUE(log.contains(u"[MeetingCapture] ✅ Started → system.m4a"_s));
}

// The session folder lies in the library, which the log never names.
TEST_F(MeetingCaptureServiceTest, namesTheOutputFilesWithoutTheirFolders) {
    start();
    // Asks for exactly one such line and then checks that the full folder path is absent while
    // both file names are still recognisable.
    const QStringList lines = log.linesContainingAny({u"[MeetingCapture] Output files — "_s});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines.front().contains(folder.path())) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains(u"/system.m4a, mic="_s)) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().endsWith(u"/mic.wav"_s)) << lines.front().toStdString();
}

TEST_F(MeetingCaptureServiceTest, aSecondStartIsRefusedAndTheFirstCaptureKeepsRunning) {
    std::vector<size_t> delivered;
    manager.onSystemAudioSamples = [&](const std::vector<float>& samples) { delivered.push_back(samples.size()); };
    start();
    // Uses the same destinations as the running capture, yet the error is alreadyCapturing: that
    // check comes before the one for the files.
    const std::exception_ptr second = startFails(true);
    EXPECT_EQ(kindOf(second), CaptureError::Kind::alreadyCapturing);
    EXPECT_TRUE(manager.isCapturing());
    EXPECT_EQ(system.startedPaths.size(), 1U);
    ASSERT_TRUE(system.onRawSamples);
    // The callback installed by the first start still leads to the owner, so the refused call
    // replaced or cleared nothing.
    system.onRawSamples(std::vector<float>(320, 0.1F));
    EXPECT_EQ(delivered, std::vector<size_t>{320});
}

TEST_F(MeetingCaptureServiceTest, retriesTheContentWhenACachedDenialIsGrantedNow) {
    // The stored denial is out of date here, because the scripted preflight says granted. The
    // service must then ask for the content once and correct the cache.
    cache.store(false, 1.0);
    start();
    EXPECT_EQ(content.queries, 1);
    EXPECT_EQ(cache.state(), Cache::granted);
    EXPECT_TRUE(
        log.contains(u"[MeetingCapture] Screen Recording cached as denied but preflight now granted — retrying SCK"_s));
}

// Each way the system side can be missing before its start, with and without
// a microphone to fall back on.
TEST_F(MeetingCaptureServiceTest, degradesOrRefusesWhenTheSystemSideIsMissing) {
    // The first fields script the surroundings, the ones from thrown onwards give the expected
    // outcome. An empty thrown means that the meeting starts on the microphone alone.
    struct Case {
        const char* name;
        bool cachedDenial;
        std::exception_ptr contentFailure;
        bool preflight;
        bool includeMicrophone;
        bool microphoneGranted;
        std::optional<CaptureError::Kind> thrown;
        MeetingSystemAudioFailureKind kind;
        MeetingSystemAudioFailureReceipt receipt;
        Cache cacheAfter;
    };
    // No error domain or code, because the content was not even queried. The denial rests on the
    // cache together with the refused preflight.
    const MeetingSystemAudioFailureReceipt cached{ReceiptKind::permissionDenied, Stage::cachedDenial, std::nullopt,
                                                  std::nullopt, false};
    // Preflight decides what an unclear error means: code -3811 is a capture failure if access is
    // allowed and a permission problem if it is not. Code -3801 counts as a denial even with
    // preflight granted. For the thrown kind it matters whether a microphone was wanted:
    // permissionDenied if not, noAvailableCaptureSource if it was wanted and refused.
    const Case cases[] = {
        {"cached denial, microphone granted", true, nullptr, false, true, true, std::nullopt,
         MeetingSystemAudioFailureKind::permissionDenied, cached, Cache::denied},
        {"cached denial, no microphone wanted", true, nullptr, false, false, false,
         CaptureError::Kind::permissionDenied, MeetingSystemAudioFailureKind::permissionDenied, cached, Cache::denied},
        {"cached denial, microphone refused", true, nullptr, false, true, false,
         CaptureError::Kind::noAvailableCaptureSource, MeetingSystemAudioFailureKind::permissionDenied, cached,
         Cache::denied},
        {"the user declined", false, streamError(SystemAudioStreamError::accessDenied), true, true, true,
         std::nullopt, MeetingSystemAudioFailureKind::permissionDenied,
         {ReceiptKind::userDeclined, Stage::shareableContent, u"sck"_s, -3801, true}, Cache::denied},
        {"no sound server, access allowed", false, streamError(SystemAudioStreamError::otherFailure), true, true,
         true, std::nullopt, MeetingSystemAudioFailureKind::captureFailed,
         {ReceiptKind::sckError, Stage::shareableContent, u"sck"_s, -3811, true}, Cache::unknown},
        {"no sound server, access not allowed", false, streamError(SystemAudioStreamError::otherFailure), false,
         true, true, std::nullopt, MeetingSystemAudioFailureKind::permissionDenied,
         {ReceiptKind::permissionDenied, Stage::shareableContent, u"sck"_s, -3811, false}, Cache::denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes for each case, so that neither a cached state nor a count carries over. The
        // restarter and the clock come from the fixture, since nothing here depends on their
        // history.
        FakeSystemAudioCapture caseSystem;
        FakeMicrophoneCapture caseMicrophone;
        ScriptedContentSource caseContent;
        ScriptedScreenAccess caseAccess;
        ScreenRecordingPermissionCache caseCache;
        LinuxFileOps realFiles;
        TempDir caseFolder;
        LogCapture caseLog;
        MeetingCaptureService service(
            {caseSystem, caseMicrophone, caseContent, caseAccess, caseCache, restart, realFiles, clock, clock});
        // Stored just for the cached cases; the others have to begin with an unknown state so that
        // the content is really queried.
        if (c.cachedDenial)
            caseCache.store(false, 1.0);
        caseContent.failure = c.contentFailure;
        caseAccess.granted = c.preflight;
        caseMicrophone.grantsAccess = c.microphoneGranted;
        MeetingTrackDestinations where{caseFolder.file(u"system.m4a"_s), caseFolder.file(u"mic.wav"_s)};
        std::exception_ptr thrown;
        try {
            runTask(service.startCapture(u"us.zoom.xos"_s, c.includeMicrophone, MeetingAudioHostKind::browser, where));
        } catch (...) {
            thrown = std::current_exception();
        }
        EXPECT_EQ(kindOf(thrown), c.thrown);
        // The two checks together cover the gap in kindOf: an error of a foreign type would give
        // nullopt there, but the service would then not be capturing.
        EXPECT_EQ(service.isCapturing(), !c.thrown);
        EXPECT_TRUE(service.systemAudioUnavailable());
        // The failure stays readable after a start that was refused, not just after one that
        // degraded.
        EXPECT_EQ(service.systemAudioFailureKind(), c.kind);
        EXPECT_EQ(service.systemFailureReceipt(), c.receipt);
        EXPECT_EQ(caseCache.state(), c.cacheAfter);
        EXPECT_TRUE(caseSystem.startedPaths.empty());
        // With a cached denial and a refused preflight the content is not asked for.
        EXPECT_EQ(caseContent.queries, c.cachedDenial ? 0 : 1);
        if (!c.thrown) {
            EXPECT_EQ(caseMicrophone.starts.size(), 1U);
            EXPECT_TRUE(caseLog.contains(u"[MeetingCapture] ⚠️ Degrading to microphone-only capture"_s));
            // The line names the system track's file even though only the microphone is being
            // recorded.
            EXPECT_TRUE(caseLog.contains(u"[MeetingCapture] ✅ Started → system.m4a"_s));
            EXPECT_EQ(service.audioHostKind(), MeetingAudioHostKind::browser);
        } else {
            // Idle again: the next start is not refused as a second one.
            caseAccess.granted = true;
            // The failed start may have left a denial in the cache, so permission is granted in
            // both places before trying again.
            caseCache.store(true, 2.0);
            caseContent.failure = nullptr;
            // Uses the same destinations again, so it also shows that the refused start left no
            // file behind which would now count as a leftover.
            EXPECT_NO_THROW(runTask(service.startCapture(u""_s, false, MeetingAudioHostKind::app, where)));
        }
    }
}

TEST_F(MeetingCaptureServiceTest, logsTheContentFailureWithItsKind) {
    content.failure = streamError(SystemAudioStreamError::accessDenied);
    start();
    // The expected text comes from an equal error object, so the test does not depend on the
    // wording, just on the line's form and the kind at its end.
    EXPECT_TRUE(log.contains(u"[MeetingCapture] ScreenCaptureKit permission/content failed: "_s +
                             SystemAudioStreamError(SystemAudioStreamError::accessDenied, u"scripted"_s).userText() +
                             u" kind=permission_denied"_s));
}

// No target is not an error: the system side captures anyway, and the application name stays
// empty.
TEST_F(MeetingCaptureServiceTest, anEmptyBundleIdentifierStartsWithoutATarget) {
    runTask(manager.startCapture(u""_s, false, MeetingAudioHostKind::app, destinations(false)));
    EXPECT_TRUE(manager.isCapturing());
    EXPECT_TRUE(log.contains(u"[MeetingCapture] Target app not found in shareable content: "_s));
    EXPECT_EQ(manager.targetApplicationName(), u""_s);
}

// Nothing that is already there is overwritten, and nothing starts.
TEST_F(MeetingCaptureServiceTest, refusesDestinationsThatCannotBeWrittenBeforeAnyCaptureBegins) {
    // A leftover is a file placed in the way beforehand. The code and text are those of the inner
    // error, while the outer kind is the same in all the cases.
    struct Case {
        const char* name;
        QString leftover;
        bool dropMicrophone;
        bool failMkdir;
        qint64 code;
        QString text;
    };
    // An existing file gives -11 and names the file in its text, a missing microphone path gives
    // -10. The folder failure keeps the system's own error number, and its text is not compared.
    const Case cases[] = {
        {"leftover system track", u"system.m4a"_s, false, false, -11, u"Refusing to overwrite system.m4a"_s},
        {"leftover recovery copy", u"system-recovery.wav"_s, false, false, -11,
         u"Refusing to overwrite system-recovery.wav"_s},
        {"leftover microphone track", u"mic.wav"_s, false, false, -11, u"Refusing to overwrite mic.wav"_s},
        {"no microphone destination", QString(), true, false, -10, u"Missing microphone track destination"_s},
        {"folder cannot be made", QString(), false, true, EACCES, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseFolder;
        MeetingTrackDestinations where{caseFolder.file(u"s/system.m4a"_s), caseFolder.file(u"s/mic.wav"_s)};
        if (c.dropMicrophone)
            where.microphoneAudioURL.reset();
        // The recovery copy is tested like the two tracks, although the caller did not name it: it
        // lies beside the system track.
        if (!c.leftover.isEmpty()) {
            QDir().mkpath(caseFolder.file(u"s"_s));
            QFile file(caseFolder.file(u"s/"_s + c.leftover));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        // Makes the next folder creation fail. The test's own mkpath does not go through this
        // object and is not affected.
        if (c.failMkdir)
            files.failNext(FileOps::Op::mkdir, EACCES);
        const std::exception_ptr thrown = startFails(true, where);
        // All cases share this object, and a fault that was not used up would strike a later one.
        files.clearFaults();
        EXPECT_EQ(kindOf(thrown), CaptureError::Kind::audioFileCreationFailed);
        const Wrapped wrapped = wrappedOf(thrown);
        EXPECT_EQ(wrapped.code, c.code);
        if (c.failMkdir) {
            EXPECT_EQ(wrapped.domain, u"posix"_s);
        } else {
            EXPECT_EQ(wrapped.domain, u"MeetingCaptureManager"_s);
            EXPECT_EQ(wrapped.text, c.text);
        }
        // The fixture's manager serves all cases in turn. A refused start must leave it idle, or
        // the next case would fail with alreadyCapturing.
        EXPECT_FALSE(manager.isCapturing());
        EXPECT_TRUE(system.startedPaths.empty());
        EXPECT_TRUE(microphone.starts.empty());
        if (!c.leftover.isEmpty()) {
            QFile file(caseFolder.file(u"s/"_s + c.leftover));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The old content must be intact, which checking for the file's existence alone would
            // not show.
            EXPECT_EQ(file.readAll(), "keep");
        }
    }
}

// The permission was fine and the stream was not: the meeting goes on with the microphone, and the
// half-started system side is stopped and discarded once.
TEST_F(MeetingCaptureServiceTest, aFailedSystemStartFallsBackToTheMicrophoneAndCleansUp) {
    system.startFailure = std::make_exception_ptr(CaptureError(CaptureError::Kind::noDisplayAvailable));
    start();
    EXPECT_TRUE(manager.systemAudioUnavailable());
    EXPECT_EQ(manager.systemAudioFailureKind(), MeetingSystemAudioFailureKind::captureFailed);
    ASSERT_TRUE(manager.systemFailureReceipt());
    // A CaptureError does not come from the stream, so it is filed as other under the domain "app"
    // and not as a stream error with its code.
    EXPECT_EQ(manager.systemFailureReceipt()->kind, ReceiptKind::other);
    EXPECT_EQ(manager.systemFailureReceipt()->stage, Stage::streamStart);
    EXPECT_EQ(manager.systemFailureReceipt()->errorDomain, u"app"_s);
    EXPECT_EQ(system.stops, 1);
    EXPECT_EQ(system.discards, 1);
    EXPECT_EQ(microphone.starts.size(), 1U);
    // The failed stream says nothing against the permission, which the successful content query
    // has already confirmed.
    EXPECT_EQ(cache.state(), Cache::granted);
    EXPECT_TRUE(log.contains(u"[MeetingCapture] System capture start failure kind=capture_failed"_s));
}

TEST_F(MeetingCaptureServiceTest, aFailedSystemStartWithoutAMicrophoneThrowsItsOwnErrorAndDeletesThePartialTrack) {
    system.startFailure = streamError(SystemAudioStreamError::otherFailure);
    // The partial track the failed stream start wrote.
    system.startHold.arm();
    // The lambda captures nothing and takes its data as parameters, because those are copied into
    // the coroutine. Captures would live in the temporary lambda, which is gone when the coroutine
    // resumes.
    RunningTask<int> running([](MeetingCaptureService& service, MeetingTrackDestinations where)
                                            -> QCoro::Task<int> {
        co_await service.startCapture(u"us.zoom.xos"_s, false, MeetingAudioHostKind::app, where);
        co_return 0;
    }(manager, destinations(false)));
    ASSERT_TRUE(spinUntil([&] { return system.startHold.isWaiting(); }));
    QFile partial(destinations().systemAudioURL);
    // Opens without making the folder first: the start has already created it by this point.
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.close();
    system.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return running.done(); }));
    try {
        running.result();
        FAIL() << "the start went through";
    } catch (const SystemAudioStreamError& error) {
        // With no microphone to fall back on, the caller receives the stream's own error and code,
        // not a CaptureError around it.
        EXPECT_EQ(error.code(), SystemAudioStreamError::otherFailure);
    }
    // Deleting the partial file matters for a new attempt too, since a file left at this path
    // would block it.
    EXPECT_FALSE(QFile::exists(destinations().systemAudioURL));
    EXPECT_EQ(system.discards, 1);
    EXPECT_FALSE(manager.isCapturing());
}

TEST_F(MeetingCaptureServiceTest, aMicrophoneThatFailsToStartLeavesTheOtherSideOrNothing) {
    // Stays set for the whole test, so the second start below loses its microphone in the same
    // way.
    microphone.startFailure = std::make_exception_ptr(CaptureError(CaptureError::Kind::streamStartFailed, u"x"_s));
    start();
    EXPECT_TRUE(manager.microphoneUnavailable());
    EXPECT_FALSE(manager.systemAudioUnavailable());
    EXPECT_TRUE(log.contains(u"[MeetingCapture] ⚠️ Continuing with system audio only"_s));
    // Ends the first meeting so that the second start is judged on its sources and not refused as
    // a second capture.
    runTask(manager.stopCapture());

    // With the system side gone as well there is nothing to capture.
    screenAccess.granted = false;
    // Denial in the cache and a refused preflight are both needed. With preflight still granted,
    // the service would query the content again and find the system side available.
    cache.store(false, 3.0);
    microphone.starts.clear();
    // Other paths than the first meeting's, so the outcome cannot depend on files at the old ones.
    const std::exception_ptr thrown = startFails(true, MeetingTrackDestinations{
                                                           folder.file(u"other/system.m4a"_s),
                                                           folder.file(u"other/mic.wav"_s)});
    EXPECT_EQ(kindOf(thrown), CaptureError::Kind::noAvailableCaptureSource);
    EXPECT_FALSE(manager.isCapturing());
}

TEST_F(MeetingCaptureServiceTest, aMicrophoneWithoutAccessAtItsStartIsNotStarted) {
    // Permission is looked at again when the microphone is about to start. If it is missing then,
    // the capture is not called at all and the meeting goes on with system audio.
    microphone.authorizedNow = false;
    start();
    EXPECT_TRUE(microphone.starts.empty());
    EXPECT_TRUE(manager.microphoneUnavailable());
}

TEST_F(MeetingCaptureServiceTest, warnsTheOwnerWhenTheChosenMicrophoneFellBack) {
    std::vector<QString> warnings;
    manager.onCaptureWarning = [&](const QString& text) { warnings.push_back(text); };
    // The chosen microphone is unavailable and a USB one takes its place. Both routes stay
    // readable, so the owner can tell what was asked for from what is used.
    microphone.startResult = {MeetingMicrophoneRouteCategory::unavailable, MeetingMicrophoneRouteCategory::usb, true};
    start();
    ASSERT_EQ(warnings.size(), 1U);
    // The wording is left open; what counts is one warning that has some text.
    EXPECT_FALSE(warnings[0].isEmpty());
    EXPECT_EQ(manager.microphoneRouteFallback(), true);
    EXPECT_EQ(manager.microphoneRequestedRouteCategory(), MeetingMicrophoneRouteCategory::unavailable);
}

TEST_F(MeetingCaptureServiceTest, theCallbacksOfARolledBackStartChangeNothingAfterANewStart) {
    std::vector<size_t> delivered;
    manager.onSystemAudioSamples = [&](const std::vector<float>& samples) { delivered.push_back(samples.size()); };
    system.startFailure = streamError(SystemAudioStreamError::otherFailure);
    // While the start is held, its callbacks are installed but the failure has not been handled,
    // the one moment at which they can be copied.
    system.startHold.arm();
    RunningTask<int> failing([](MeetingCaptureService& service, MeetingTrackDestinations where)
                                            -> QCoro::Task<int> {
        co_await service.startCapture(u"us.zoom.xos"_s, false, MeetingAudioHostKind::app, where);
        co_return 0;
    }(manager, destinations(false)));
    ASSERT_TRUE(spinUntil([&] { return system.startHold.isWaiting(); }));
    // The copies act for a capture thread that still holds the old callbacks. The fake's own are
    // cleared by the rollback, as checked below.
    const auto staleLevel = system.onAudioLevel;
    const auto staleSamples = system.onRawSamples;
    const auto staleTransport = system.onTransportEvent;
    const auto staleStop = system.onStreamStopped;
    system.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return failing.done(); }));
    EXPECT_FALSE(system.onAudioLevel);

    system.startFailure = nullptr;
    // A new folder again, so the start cannot fail because of the first attempt's files.
    runTask(manager.startCapture(u"us.zoom.xos"_s, false, MeetingAudioHostKind::app,
                                 MeetingTrackDestinations{folder.file(u"again/system.m4a"_s), std::nullopt}));
    staleLevel(0.5F);
    staleSamples(std::vector<float>(160, 0.5F));
    staleTransport(MeetingAudioTransportEvent{0, 0.1, 1600, true, clock.monotonicSeconds()});
    staleStop(streamError(SystemAudioStreamError::connectionLost));
    // Without this the level and the stream's end might merely not have arrived yet, and the
    // checks would pass for the wrong reason.
    deliverPosted();
    EXPECT_EQ(manager.systemAudioLevel(), 0.0F);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(manager.systemTransport().snapshot(false, 0).callbackBufferCount, 0);
    EXPECT_EQ(restart.offeredStops, 0);
    // The peak is updated when the meters are drained, so it has to be drained before a zero says
    // anything.
    manager.absorbMeterTotals();
    EXPECT_EQ(manager.systemAudioPeak(), 0.0F);

    // The current start's own callbacks do reach it.
    system.onAudioLevel(0.5F);
    system.onTransportEvent(MeetingAudioTransportEvent{0, 0.1, 1600, true, clock.monotonicSeconds()});
    deliverPosted();
    EXPECT_EQ(manager.systemAudioLevel(), 0.5F);
    EXPECT_EQ(manager.systemTransport().snapshot(false, 0).callbackBufferCount, 1);
}

TEST_F(MeetingCaptureServiceTest, publishesLevelsThroughTheCoalescerAndNotesActivity) {
    start();
    std::vector<float> published;
    // Counts the signals sent, which is what coalescing limits. The level itself would look the
    // same after one signal or two hundred.
    QObject::connect(&manager, &MeetingCaptureService::systemAudioLevelChanged,
                     [&](float level) { published.push_back(level); });
    // 2 s of a constant reading every 10 ms: the first, then the heartbeat.
    for (int i = 0; i < 200; ++i) {
        system.onAudioLevel(0.01F);
        clock.advance(std::chrono::milliseconds(10));
    }
    deliverPosted();
    EXPECT_EQ(published.size(), 2U);
    // 0.01 is audible but not active speech.
    EXPECT_TRUE(manager.lastSystemAudibleUptime());
    EXPECT_FALSE(manager.lastSystemActiveUptime());

    system.onAudioLevel(0.02F);
    deliverPosted();
    EXPECT_TRUE(manager.lastSystemActiveUptime());
    EXPECT_FLOAT_EQ(manager.systemAudioLevel(), 0.02F);
    // Level and peak take different ways: the level came with the posted event, the peak comes
    // with the drain.
    manager.absorbMeterTotals();
    EXPECT_FLOAT_EQ(manager.systemAudioPeak(), 0.02F);
}

// Uses one reading on either side of the limit: 0.004 leaves the warning in place, 0.006 removes
// it.
TEST_F(MeetingCaptureServiceTest, anAudibleReadingClearsTheSystemSilenceWarningAndTellsTheOwner) {
    start();
    std::vector<std::optional<MeetingCaptureHealthWarning>> told;
    manager.onCaptureHealthWarningChanged = [&](std::optional<MeetingCaptureHealthWarning> warning) {
        told.push_back(warning);
    };
    // Set by hand, so the test need not wait for the silence to be detected. The owner is told of
    // this change as well, which is the first entry expected below.
    manager.setHealthWarning(MeetingCaptureHealthWarning::systemAudioSilent);
    system.onAudioLevel(0.004F);
    deliverPosted();
    EXPECT_EQ(manager.healthWarning(), MeetingCaptureHealthWarning::systemAudioSilent);
    clock.advance(1.0);
    system.onAudioLevel(0.006F);
    deliverPosted();
    EXPECT_FALSE(manager.healthWarning());
    // Two entries and no more: the quiet reading in between must not repeat the warning.
    EXPECT_EQ(told, (std::vector<std::optional<MeetingCaptureHealthWarning>>{
                        MeetingCaptureHealthWarning::systemAudioSilent, std::nullopt}));
}

TEST_F(MeetingCaptureServiceTest, samplesAreForwardedAndCountedOnlyWhileTheGateIsOpen) {
    std::vector<size_t> system_;
    std::vector<size_t> mic;
    manager.onSystemAudioSamples = [&](const std::vector<float>& samples) { system_.push_back(samples.size()); };
    manager.onMicAudioSamples = [&](const std::vector<float>& samples) { mic.push_back(samples.size()); };
    start();
    // Forwarding to the owner happens on the call itself, while the counters are brought up to
    // date when the timer runs, hence the second of clock time before they are read.
    system.onRawSamples(std::vector<float>(1600));
    microphone.onSamples(std::vector<float>(800));
    clock.advance(1.0);
    EXPECT_EQ(manager.systemSampleCount(), 1600);
    EXPECT_EQ(manager.microphoneSampleCount(), 800);
    // Taken before the stop, which removes the callbacks from the fakes. The copies still reach
    // the service, so the gate is what must hold them back.
    const auto afterStop = system.onRawSamples;
    const auto micAfterStop = microphone.onSamples;
    runTask(manager.stopCapture());
    afterStop(std::vector<float>(1600));
    micAfterStop(std::vector<float>(800));
    // Drains by hand because the stop has ended the timer. Unchanged counts then mean that the
    // late samples were not recorded at all.
    manager.absorbMeterTotals();
    EXPECT_EQ(system_, std::vector<size_t>{1600});
    EXPECT_EQ(mic, std::vector<size_t>{800});
    EXPECT_EQ(manager.systemSampleCount(), 1600);
    EXPECT_EQ(manager.microphoneSampleCount(), 800);
    EXPECT_EQ(manager.systemAudioLevel(), 0.0F);
}

TEST_F(MeetingCaptureServiceTest, accountsEachSidesTransportFromTheStartsEpoch) {
    start();
    const double epoch = clock.monotonicSeconds();
    clock.advance(0.3);
    // The first field is the stream's own time and the last the clock's. The offset comes from the
    // latter: the event is 0.3 s after the start, whatever the 1000.0 says. The microphone's 7.0
    // likewise plays no part in its offset of 2.0.
    system.onTransportEvent(MeetingAudioTransportEvent{1000.0, 0.1, 1600, true, clock.monotonicSeconds()});
    // The fourth field is false, so this buffer counts as dropped by the writer. It is still among
    // the two callbacks in the final receipt.
    system.onTransportEvent(MeetingAudioTransportEvent{1000.5, 0.1, 1600, false, clock.monotonicSeconds()});
    microphone.onTransportEvent(MeetingAudioTransportEvent{7.0, 0.256, 4096, true, epoch + 2.0});
    const MeetingTrackTransportReceipt systemReceipt = manager.systemTransport().snapshot(false, 0);
    EXPECT_NEAR(*systemReceipt.firstCallbackOffsetSeconds, 0.3, 1e-9);
    EXPECT_EQ(systemReceipt.writerDroppedBufferCount, 1);
    EXPECT_NEAR(*manager.microphoneTransport().snapshot(false, 0).firstCallbackOffsetSeconds, 2.0, 1e-9);

    const MeetingCaptureStopResult stopped = runTask(manager.stopCapture());
    // The clock has moved 0.3 s in all. The microphone event dated 2 s after the start does not
    // lengthen the recording.
    EXPECT_NEAR(stopped.duration, 0.3, 1e-9);
    EXPECT_EQ(stopped.trackReceipts.system.transport.callbackBufferCount, 2);
    ASSERT_TRUE(stopped.trackReceipts.microphone);
    EXPECT_EQ(stopped.trackReceipts.microphone->transport.normalizedSampleCount, 4096);
}

TEST_F(MeetingCaptureServiceTest, aDeadStreamInterruptsTheMeetingUnlessTheRestarterTakesItOver) {
    std::vector<std::exception_ptr> interruptions;
    manager.onCaptureInterrupted = [&](std::exception_ptr error) { interruptions.push_back(error); };
    start();
    // First the restarter takes the stop, and the owner hears nothing and no failure is noted.
    // Then it declines the next one, and the same path ends in an interruption.
    restart.takesStops = true;
    system.onStreamStopped(streamError(SystemAudioStreamError::connectionLost));
    deliverPosted();
    EXPECT_EQ(restart.offeredStops, 1);
    EXPECT_TRUE(interruptions.empty());
    EXPECT_FALSE(manager.systemFailureReceipt());

    restart.takesStops = false;
    system.onStreamStopped(streamError(SystemAudioStreamError::noOutputLeft));
    deliverPosted();
    EXPECT_EQ(interruptions.size(), 1U);
    ASSERT_TRUE(manager.systemFailureReceipt());
    EXPECT_EQ(manager.systemFailureReceipt()->stage, Stage::streamStopped);
    // The receipt shows the code of the second stop, the one that was declined. The first left
    // nothing behind.
    EXPECT_EQ(manager.systemFailureReceipt()->errorCode, SystemAudioStreamError::noOutputLeft);
    // The log records both, so an end that was recovered from can still be found there.
    EXPECT_EQ(log.countStartingWith(u"[MeetingCapture] ⚠️ System capture stream died: "_s), 2);

    system.onSilencePadded(1.5);
    deliverPosted();
    // Padded silence is passed on to the restarter with its length unchanged.
    EXPECT_EQ(restart.pads, std::vector<double>{1.5});
}

TEST_F(MeetingCaptureServiceTest, aStopWhileNotCapturingIsRefused) {
    // The inner handler checks the kind and throws again, because EXPECT_THROW itself compares no
    // more than the type.
    EXPECT_THROW(
        {
            try {
                runTask(manager.stopCapture());
            } catch (const CaptureError& error) {
                EXPECT_EQ(error.kind(), CaptureError::Kind::notCapturing);
                throw;
            }
        },
        CaptureError);
    start();
    // The system side does not finish its file. The stop still hands back the track and its
    // recovery path and marks the track as not finalized instead of throwing.
    system.stopAnswer = false;
    const MeetingCaptureStopResult stopped = runTask(manager.stopCapture());
    EXPECT_FALSE(stopped.systemTrackFinalized);
    EXPECT_EQ(stopped.systemURL, destinations().systemAudioURL);
    EXPECT_EQ(stopped.systemRecoveryURL, destinations().systemAudioURL + u".recovery"_s);
    EXPECT_FALSE(manager.isCapturing());
    // A finished stop leaves the service idle, so another one is refused like the first.
    EXPECT_THROW(runTask(manager.stopCapture()), CaptureError);
}

TEST_F(MeetingCaptureServiceTest, theDurationTimerAdvancesTheCapturedTimeAndDrainsTheMeters) {
    start();
    system.onRawSamples(std::vector<float>(160));
    // Nothing drains the meters by hand here: the timer has to have done it for the 160 samples to
    // show up.
    clock.advance(2.0);
    EXPECT_DOUBLE_EQ(manager.capturedDuration(), 2.0);
    EXPECT_EQ(manager.systemSampleCount(), 160);
    runTask(manager.stopCapture());
    EXPECT_EQ(manager.capturedDuration(), 0.0);
    // The timer must be gone after the stop, or it would go on running against an idle service.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

// Until the microphone capture exists the program's manager runs on system
// audio alone, whatever the coordinator asks for.
TEST_F(MeetingCaptureServiceTest, withTheNullMicrophoneAMeetingRunsOnSystemAudioAlone) {
    NullMicrophoneCapture none;
    // A service of its own on the fixture's fakes, since the fixture's manager is tied to the
    // other microphone.
    MeetingCaptureService service({system, none, content, screenAccess, cache, restart, files, clock, clock});
    runTask(service.startCapture(u"us.zoom.xos"_s, true, MeetingAudioHostKind::app, destinations()));
    EXPECT_TRUE(service.isCapturing());
    EXPECT_TRUE(service.microphoneUnavailable());
    EXPECT_FALSE(service.systemAudioUnavailable());
    // The meeting was asked for with a microphone, so the missing one is reported as a permission
    // matter and the start goes on.
    EXPECT_TRUE(log.contains(u"[MeetingCapture] ⚠️ Microphone permission unavailable — system-only if possible"_s));
    // Without system audio there is then nothing to capture.
    NullMicrophoneCapture stillNone;
    ScriptedScreenAccess denied;
    denied.granted = false;
    ScreenRecordingPermissionCache deniedCache;
    deniedCache.store(false, 1.0);
    // The denied access and cache take away the system side before it is tried. With the null
    // microphone neither source is left, so the start must fail.
    MeetingCaptureService alone({system, stillNone, content, denied, deniedCache, restart, files, clock, clock});
    try {
        runTask(alone.startCapture(u"us.zoom.xos"_s, true, MeetingAudioHostKind::app,
                                   MeetingTrackDestinations{folder.file(u"b/system.m4a"_s), folder.file(u"b/mic.wav"_s)}));
        FAIL() << "the start went through";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::noAvailableCaptureSource);
    }
}
