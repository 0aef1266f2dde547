/*
 * Runs model load attempts against a fake settings store, a fake volume and captured log lines,
 * and compares the exact text, keys and flags that come out. An attempt starts with begin, which
 * reads the settings and logs a start line; the later record calls take that attempt and a time,
 * and log how it went. A recorded success writes to the same settings that the next begin reads,
 * so the order of calls within a test decides what prior_success and path_changed say. Times are
 * plain seconds handed in by the test, so durations are exact and nothing waits.
 */
#include "models/ModelLoadDiagnosticAttempt.h"

#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// The identity as the start line must show it, computed here from the
// resolved paths so that it does not repeat the code under test.
QString expectedIdentity(QStringList resolvedPaths) {
    // Sorting makes the digest independent of the order in which a caller lists the files.
    resolvedPaths.sort();
    const QByteArray digest =
        QCryptographicHash::hash(resolvedPaths.join(u'\n').toUtf8(), QCryptographicHash::Sha256);
    // The first 16 of the 64 hex digits are kept, which is 8 bytes of the digest.
    return QString::fromLatin1(digest.toHex().left(16));
}

// Settings keys carry the full 64 digits, unlike the shortened path identity.
QString hexOf(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Opening a file does not create its folder, so the folder is made first. The ASSERT needs a void
// function and leaves just this helper; the calling test goes on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class ModelLoadDiagnosticAttemptTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so store() and bundle() can already use m_root.
    // Both folders have to exist, because tests link to the store and expect paths to resolve
    // through it.
    ModelLoadDiagnosticAttemptTest() {
        QDir().mkpath(store());
        QDir().mkpath(bundle());
        // A recognisable figure that must come back unchanged as free_disk_bytes in the start
        // line.
        volumes.available = 987654321;
    }

    // Resolved, so that expected identities need no link resolution of their own.
    QString root() const { return QFileInfo(m_root.path()).canonicalFilePath(); }
    QString home() const { return root() + u"/home"_s; }
    QString applicationSupport() const { return home() + u"/.local/share"_s; }
    QString store() const { return applicationSupport() + u"/Murmurscribe/Models"_s; }
    QString bundle() const { return root() + u"/app/share/murmurscribe"_s; }

    // The application folder given here is reported as app_scope=other. Tests that need another
    // scope change the returned copy before they call begin themselves.
    ModelLoadDiagnosticEnvironment environment() {
        return {LinuxFileOps::shared(), volumes, {bundle()}, root() + u"/app/bin"_s, applicationSupport(), home()};
    }

    // Each call logs a start line and draws a new id. Since `at` is in seconds, a success at
    // 1002.5 after the default 1000.0 lasts 2500 ms.
    ModelLoadDiagnosticAttempt begin(const QStringList& paths, bool knownPriorSuccess = false, double at = 1000.0) {
        return ModelLoadDiagnosticAttempt::begin(environment(), u"virevid"_s, u"ggml-small"_s, paths,
                                                 knownPriorSuccess, settings, at);
    }

    // The log writes the id in upper case without braces, while QUuid gives lower case, hence
    // toUpper.
    static QString idOf(const ModelLoadDiagnosticAttempt& attempt) {
        return attempt.id.toString(QUuid::WithoutBraces).toUpper();
    }

    TempDir m_root;
    // Shared by all attempts of one test, which is how a success becomes visible to a later begin.
    // GoogleTest builds a new fixture for each test, so nothing carries over.
    FakeSettingsStore settings;
    FakeVolumeCapacity volumes;
    LogCapture log;
};

// The second attempt passes knownPriorSuccess=false, so its prior_success=true can come from the
// settings alone.
TEST_F(ModelLoadDiagnosticAttemptTest, secondLoadOfTheSameFilesReportsThePriorSuccess) {
    const QString model = store() + u"/ggml-small.bin"_s;
    touch(model);
    const QString identity = expectedIdentity({model});

    const ModelLoadDiagnosticAttempt first = begin({model});
    // 1002.5004 - 1000.0 is 2.5004 s: the log shows it as 2500 whole milliseconds, while the
    // settings keep the fraction.
    ModelLoadDiagnosticAttempt::recordSuccess(first, settings, 1002.5004);
    const ModelLoadDiagnosticAttempt second = begin({model}, false, 2000.0);

    EXPECT_EQ(log.lines(),
              QStringList({u"[ModelLoad] event=start id=%1 backend=virevid model=ggml-small path_id=%2 "
                           u"path_scope=application_support prior_success=false path_changed=false app_scope=other "
                           u"free_disk_bytes=987654321"_s.arg(idOf(first), identity),
                           u"[ModelLoad] event=success id=%1 backend=virevid model=ggml-small path_id=%2 "
                           u"duration_ms=2500"_s.arg(idOf(first), identity),
                           u"[ModelLoad] event=start id=%1 backend=virevid model=ggml-small path_id=%2 "
                           u"path_scope=application_support prior_success=true path_changed=false app_scope=other "
                           u"free_disk_bytes=987654321"_s.arg(idOf(second), identity)}));
    EXPECT_NE(first.id, second.id);
    // The success key covers backend, model and path identity, so a success counts for exactly
    // these files.
    const QString successKey =
        u"modelLoadDiagnostics.success.v1."_s + hexOf(u"virevid|ggml-small|"_s + identity);
    // This key leaves the identity out and stores it as the value. That lets a later attempt for
    // the same backend and model notice that the files now lie elsewhere.
    const QString lastPathKey = u"modelLoadDiagnostics.lastPath.v1."_s + hexOf(u"virevid|ggml-small"_s);
    // Two begins and one success give just these two writes, in this order: begin itself stores
    // nothing.
    EXPECT_EQ(settings.writes(), QStringList({successKey, lastPathKey}));
    // The difference of the two times is not exact in binary floating point, so a small tolerance
    // is needed.
    EXPECT_NEAR(settings.values().value(successKey).toDouble(), 2.5004, 1e-9);
    EXPECT_EQ(settings.values().value(lastPathKey).toString(), identity);
    // Recording a success does not force the settings to disk.
    EXPECT_EQ(settings.syncCount(), 0);
}

// After the move the identity differs, so the success key is not found, yet the last path key
// still holds the old identity. That gives prior success false and path changed true.
TEST_F(ModelLoadDiagnosticAttemptTest, movedFilesReportAChangedPathAndNoPriorSuccess) {
    const QString before = store() + u"/ggml-small.bin"_s;
    const QString after = root() + u"/elsewhere/ggml-small.bin"_s;
    touch(before);
    touch(after);
    ModelLoadDiagnosticAttempt::recordSuccess(begin({before}), settings, 1001.0);
    log.clear();

    const ModelLoadDiagnosticAttempt moved = begin({after});
    // What the caller knows is enough for prior success, but it does not hide that the path
    // changed. The begin before it wrote no settings, so both attempts see the same state.
    const ModelLoadDiagnosticAttempt movedButKnown = begin({after}, true);

    EXPECT_FALSE(moved.hasLoadedSuccessfullyBefore);
    EXPECT_TRUE(moved.pathChangedSinceLastSuccess);
    EXPECT_TRUE(movedButKnown.hasLoadedSuccessfullyBefore);
    EXPECT_TRUE(movedButKnown.pathChangedSinceLastSuccess);
    EXPECT_EQ(log.lines().value(0),
              u"[ModelLoad] event=start id=%1 backend=virevid model=ggml-small path_id=%2 path_scope=other "
              u"prior_success=false path_changed=true app_scope=other free_disk_bytes=987654321"_s
                  .arg(idOf(moved), expectedIdentity({after})));
}

// The identity is taken from resolved paths, the scope from the paths as given. A link outside
// application support that leads into the store therefore shares the identity but has the scope
// "other".
TEST_F(ModelLoadDiagnosticAttemptTest, identityIgnoresOrderAndLinksWhileTheScopeDoesNot) {
    const QString encoder = store() + u"/ggml-small-encoder.bin"_s;
    const QString weights = store() + u"/ggml-small.bin"_s;
    touch(encoder);
    touch(weights);
    const QString link = root() + u"/linked-models"_s;
    ASSERT_TRUE(QFile::link(store(), link));

    const ModelLoadDiagnosticAttempt direct = begin({weights, encoder});
    const ModelLoadDiagnosticAttempt reversed = begin({encoder, weights});
    // The second path also carries a "./" segment, which must not change the identity either.
    const ModelLoadDiagnosticAttempt throughLink =
        begin({link + u"/ggml-small.bin"_s, link + u"/./ggml-small-encoder.bin"_s});

    EXPECT_EQ(direct.pathIdentity, expectedIdentity({weights, encoder}));
    EXPECT_EQ(reversed.pathIdentity, direct.pathIdentity);
    EXPECT_EQ(throughLink.pathIdentity, direct.pathIdentity);
    EXPECT_EQ(direct.pathScope, u"application_support"_s);
    EXPECT_EQ(throughLink.pathScope, u"other"_s);
}

// A scope is given when all paths lie below the same folder; a mix of bundle and store falls to
// "other". An empty list counts as bundle. The file need not exist, but the application support
// folder itself does not count as lying inside it.
TEST_F(ModelLoadDiagnosticAttemptTest, scopesOfBundleFilesMissingFilesAndAnEmptyList) {
    struct Case {
        const char* name;
        QStringList paths;
        QString scope;
    };
    const QString bundled = bundle() + u"/models/parakeet"_s;
    touch(bundled);
    const Case cases[] = {
        {"bundle", {bundled}, u"bundle"_s},
        {"empty list", {}, u"bundle"_s},
        {"bundle and store", {bundled, store() + u"/ggml-small.bin"_s}, u"other"_s},
        {"missing file in the store", {store() + u"/missing/ggml-small.bin"_s}, u"application_support"_s},
        {"the store folder itself", {applicationSupport()}, u"other"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(begin(c.paths).pathScope, c.scope);
    }
    // The SHA-256 of the empty text.
    EXPECT_EQ(begin({}).pathIdentity, u"e3b0c44298fc1c14"_s);
    // A file that does not exist yet keeps the resolved parent and its own name.
    const QString missing = root() + u"/linked"_s;
    // The link points to the store, where no folder "later" exists. The part of the path that
    // exists is resolved and the missing rest is appended, so linked/later/ggml-small.bin becomes
    // later/ggml-small.bin under the store.
    ASSERT_TRUE(QFile::link(store(), missing));
    EXPECT_EQ(begin({missing + u"/later/ggml-small.bin"_s}).pathIdentity,
              expectedIdentity({store() + u"/later/ggml-small.bin"_s}));
}

// Covers two installed locations, /usr/lib and /opt, which both count as applications, and two
// sources of the free space figure.
TEST_F(ModelLoadDiagnosticAttemptTest, applicationScopeAndFreeSpaceOfTheStartLine) {
    ModelLoadDiagnosticEnvironment installed = environment();
    installed.applicationFolder = u"/usr/lib/murmurscribe/bin"_s;
    // A volume that cannot be asked must not stop the attempt: begin still logs its line, with
    // free_disk_bytes=0.
    volumes.failWith = EIO;
    ModelLoadDiagnosticAttempt::begin(installed, u"parakeet"_s, u"parakeet-tdt-0.6b-v3"_s, {}, true, settings, 5.0);
    volumes.failWith.reset();
    ModelLoadDiagnosticEnvironment noDataFolder = environment();
    // Without an application support folder the free space is asked of the home folder, as the
    // last check shows.
    noDataFolder.applicationSupportFolder.clear();
    noDataFolder.applicationFolder = u"/opt/murmurscribe"_s;
    ModelLoadDiagnosticAttempt::begin(noDataFolder, u"parakeet"_s, u"parakeet-tdt-0.6b-v3"_s, {}, false, settings,
                                      5.0);

    // An ASSERT, because the lines are indexed below and a shorter list would be read out of
    // range.
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].endsWith(u" prior_success=true path_changed=false app_scope=applications "
                                        u"free_disk_bytes=0"_s))
        << log.lines()[0].toStdString();
    EXPECT_TRUE(log.lines()[1].endsWith(u" app_scope=applications free_disk_bytes=987654321"_s)) << log.lines()[1].toStdString();
    EXPECT_EQ(volumes.asked().value(1), QDir::cleanPath(home()));
}

// Both attempts have no paths, so their identity is the digest of the empty text and can stand
// literally in the expected lines.
TEST_F(ModelLoadDiagnosticAttemptTest, eventLinesAndDurationsThatRunBackwards) {
    const ModelLoadDiagnosticAttempt fresh = begin({}, false, 100.0);
    const ModelLoadDiagnosticAttempt known = begin({}, true, 100.0);
    log.clear();

    // 160.0004 - 100.0 is 60.0004 s and is logged as 60000 ms.
    ModelLoadDiagnosticAttempt::logEvent(u"timeout"_s, fresh, 160.0004);
    // The phase follows the prior success held in the attempt: `fresh` reports firstOptimization,
    // `known` reports suspectedRepeatedOptimization for the same duration.
    ModelLoadDiagnosticAttempt::recordLongRunning(fresh, 160.0);
    ModelLoadDiagnosticAttempt::recordLongRunning(known, 160.0);
    // The clock reads earlier than the start, 99.0 against 100.0, so the duration is held at 0
    // instead of -1000 ms. Of the error just the type name reaches the line, not its path or text.
    ModelLoadDiagnosticAttempt::recordFailure(fresh, PosixError(ENOSPC, u"open", u"/x"_s), 99.0);
    ModelLoadDiagnosticAttempt::recordSuccess(known, settings, 90.0);

    const QString head = u"id=%1 backend=virevid model=ggml-small"_s;
    EXPECT_EQ(log.lines(),
              QStringList({u"[ModelLoad] event=timeout "_s + head.arg(idOf(fresh)) +
                               u" path_id=e3b0c44298fc1c14 duration_ms=60000"_s,
                           u"[ModelLoad] event=long_running "_s + head.arg(idOf(fresh)) +
                               u" phase=firstOptimization path_id=e3b0c44298fc1c14 duration_ms=60000"_s,
                           u"[ModelLoad] event=long_running "_s + head.arg(idOf(known)) +
                               u" phase=suspectedRepeatedOptimization path_id=e3b0c44298fc1c14 duration_ms=60000"_s,
                           u"[ModelLoad] event=failure "_s + head.arg(idOf(fresh)) +
                               u" path_id=e3b0c44298fc1c14 duration_ms=0 error_type=PosixError"_s,
                           u"[ModelLoad] event=success "_s + head.arg(idOf(known)) +
                               u" path_id=e3b0c44298fc1c14 duration_ms=0"_s}));
    const QString successKey =
        u"modelLoadDiagnostics.success.v1."_s + hexOf(u"virevid|ggml-small|e3b0c44298fc1c14"_s);
    // The stored duration is held at zero too: 90.0 - 100.0 is kept as 0.0, not -10.
    EXPECT_EQ(settings.values().value(successKey).toDouble(), 0.0);
}

} // namespace
