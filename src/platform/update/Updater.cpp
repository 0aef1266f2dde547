/*
 * Runs update sessions one at a time, from fetching the feed to handing a verified package to the
 * desktop. A session begins by the user's request or the timer, and runs as one coroutine that
 * asks the driver at its decision points. Packages are downloaded to a partial file, verified,
 * then renamed to a name made from their digest, so a later session can find them again. Errors
 * meet in runSession, which reports them to the driver. Ending a session makes room for the next
 * one and sets the timer again.
 */
#include "platform/update/Updater.h"

#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/ThreadPoolTask.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/settings/SettingsStore.h"
#include "platform/update/Appcast.h"
#include "platform/update/UpdatePackageVerifier.h"
#include "platform/update/UpdateTransport.h"
#include "platform/update/UpdateTransportError.h"
#include "platform/update/UpdateUserDriver.h"
#include "platform/update/UpdaterError.h"
#include "platform/update/UpdaterSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kUpdaterTag = u"Updater";

// Writes the download into the partial file and stops it as soon as it runs
// past the announced length, so a wrong answer cannot fill the disk.
class PackageSink final : public UpdateDownloadSink {
public:
    // The limit is the length given in the feed. The length the server announces is only passed to
    // the driver. The file and the driver are held by reference and must outlive the sink.
    PackageSink(QFile& file, quint64 limit, UpdateUserDriver& driver) : m_file(file), m_limit(limit), m_driver(driver) {}

    void expectedContentLength(quint64 length) override { m_driver.showDownloadDidReceiveExpectedContentLength(length); }

    bool receive(QByteArrayView chunk) override {
        const auto size = static_cast<quint64>(chunk.size());
        // Tested before writing, so the file never grows past the limit: with a limit of 100 and
        // 90 received, a chunk of 20 is refused whole.
        if (m_received + size > m_limit) {
            m_tooLong = true;
            return false;
        }
        if (m_file.write(chunk.data(), chunk.size()) != chunk.size()) {
            m_writeFailed = true;
            return false;
        }
        m_received += size;
        m_driver.showDownloadDidReceiveData(size);
        return true;
    }

    // A false from receive() reaches the caller only as a stopped download; these flags tell
    // downloadAndVerify why.
    bool tooLong() const { return m_tooLong; }
    bool writeFailed() const { return m_writeFailed; }
    quint64 received() const { return m_received; }

private:
    QFile& m_file;
    quint64 m_limit;
    UpdateUserDriver& m_driver;
    quint64 m_received = 0;
    bool m_tooLong = false;
    bool m_writeFailed = false;
};

// Turns the driver's callback into something a coroutine can await. The result is shared with the
// callback because the driver may answer inside ask(), before the wait begins, or keep the
// callback for longer than this frame exists.
QCoro::Task<UpdateReply> awaitReply(std::function<void(UpdateUserDriver::Reply)> ask) {
    auto result = std::make_shared<OneShotResult<UpdateReply>>();
    UpdateUserDriver::Reply reply = [result](UpdateReply answer) { result->resolve(answer); };
    ask(std::move(reply));
    QObject anchor;
    co_return co_await result->wait(anchor);
}

// Parameters and captures are copies, so the job on the other thread does not depend on the
// caller's references. The callers count on verifyFile's exception coming out of the co_await.
QCoro::Task<> verifyOffThread(QString path, AppcastItem item, QByteArray publicKey) {
    auto job = [path, item, publicKey] { UpdatePackageVerifier::verifyFile(path, item, publicKey); };
    co_await runOnThreadPool(std::move(job));
}

// The package keeps its type's extension, so the desktop picks the right
// installer; the name itself is ours, never the server's.
QString packageExtension(const QUrl& url) {
    static const QRegularExpression safe(u"^[A-Za-z0-9]{1,16}$"_s);
    // path() leaves out the query, and suffix() is what follows the last dot: "/a/app.tar.gz?x=1"
    // gives ".gz". A suffix with other characters, or none, gives no extension.
    const QString suffix = QFileInfo(url.path()).suffix();
    return safe.match(suffix).hasMatch() ? u"."_s + suffix : QString();
}

} // namespace

// When the settings could not be read, nobody knows whether the user had switched automatic checks
// off, so they are held back until setAutomaticallyChecksForUpdates changes the value.
Updater::Updater(UpdaterEnvironment environment, UpdateUserDriver& driver, UpdaterDelegate& delegate,
                 QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_driver(driver), m_delegate(delegate),
      m_automaticChecksHeld(m_env.settings.readState() != SettingsStore::ReadState::read) {}

Updater::~Updater() = default;

void Updater::start() {
    if (m_started)
        return;
    if (!m_delegate.hasFeed()) {
        logLine(kUpdaterTag, u"this build has no update server: updates are off"_s);
        return;
    }
    if (!UpdatePackageVerifier::isUsablePublicKey(m_env.publicKey))
        throw UpdaterError(UpdaterError::Kind::noSigningKey, u"start: the built-in public key is not usable"_s);
    // The folder is for the owner alone, and its permissions are set again when it already exists.
    if (!QDir().mkpath(m_env.updateFolder) ||
        !QFile::setPermissions(m_env.updateFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw UpdaterError(UpdaterError::Kind::storageFailed, u"start: cannot make the update folder"_s);
    // Set only once the key and the folder are in order. After a throw the updater counts as not
    // started, so checks do nothing and start() may be called again.
    m_started = true;
    Q_EMIT canCheckForUpdatesChanged();
    if (m_automaticChecksHeld)
        logLine(kUpdaterTag, u"automatic update checks are off: the settings could not be read"_s);
    scheduleNextCheck();
}

void Updater::checkForUpdates() {
    if (!m_started)
        return;
    if (!m_sessionActive) {
        beginSession(true);
        return;
    }
    // A scheduled check that is still fetching becomes the user's own instead of starting a second
    // one. Once the feed has arrived, or for a check the user already asked for, the request is
    // ignored.
    if (m_sessionFetching && !m_sessionUserInitiated) {
        m_sessionUserInitiated = true;
        m_driver.showUserInitiatedUpdateCheck();
    }
}

bool Updater::automaticallyChecksForUpdates() const {
    return !m_automaticChecksHeld && UpdaterSettings::automaticallyChecksForUpdates.read(m_env.settings);
}

void Updater::setAutomaticallyChecksForUpdates(bool value) {
    // The comparison uses the effective value. While checks are held that is false, so setting
    // false changes nothing and setting true lifts the hold.
    if (value == automaticallyChecksForUpdates())
        return;
    m_automaticChecksHeld = false;
    UpdaterSettings::automaticallyChecksForUpdates.write(m_env.settings, value);
    Q_EMIT automaticallyChecksForUpdatesChanged();
    scheduleNextCheck();
}

void Updater::beginSession(bool userInitiated) {
    m_sessionUserInitiated = userInitiated;
    m_sessionFetching = true;
    setSessionActive(true);
    // Written at the start, so a check that fails counts as well and is not repeated straight
    // away.
    UpdaterSettings::lastUpdateCheckTime.write(m_env.settings, m_env.clock.nowSeconds());
    if (userInitiated)
        m_driver.showUserInitiatedUpdateCheck();
    // The task is not awaited; a QCoro task starts running at once, so the session's flags have to
    // be set before this call.
    runSession();
}

// Nobody awaits this coroutine, so no exception may leave it unreported. self is looked at first
// because the updater may have been destroyed while the session was suspended.
QCoro::Task<> Updater::runSession() {
    QPointer<Updater> self(this);
    try {
        co_await checkDownloadAndInstall();
    } catch (const Error& error) {
        if (self)
            self->failSession(error);
    } catch (...) {
        logLine(kUpdaterTag, u"update session failed: unexpected exception"_s);
        if (self)
            self->failSession(UpdaterError(UpdaterError::Kind::storageFailed, u"unexpected exception"_s));
    }
}

// The updater can be destroyed during a co_await, so self is tested after a resume before members
// are used again.
QCoro::Task<> Updater::checkDownloadAndInstall() {
    QPointer<Updater> self(this);
    const QByteArray feed = co_await m_env.transport.fetchFeed(m_delegate.feedURLForUpdater(*this));
    if (!self)
        co_return;
    // From here on checkForUpdates() can no longer take the session over.
    m_sessionFetching = false;
    const std::optional<AppcastItem> found = newestItemAfter(parseAppcast(feed), m_env.currentVersion);
    if (!found) {
        // With nothing newer on offer, packages and partial files left in the update folder have
        // no use.
        removeFilesExcept({});
        QPointer<Updater> target(this);
        // The session stays active until the driver acknowledges, perhaps much later, so the
        // callback holds a guarded pointer and not a bare this.
        m_driver.showUpdateNotFound([target] {
            if (target)
                target->endSession();
        });
        co_return;
    }

    const QString stagedPath = stagedPackagePath(*found);
    const bool isStaged = co_await hasVerifiedStagedPackage(*found, stagedPath);
    if (!self)
        co_return;
    UpdateReply reply = co_await askUpdateFound(*found, isStaged);
    if (!self)
        co_return;
    if (reply == UpdateReply::dismiss) {
        endDismissedSession();
        co_return;
    }
    // A package that was already staged skips this block: the first answer is then the go-ahead,
    // and the user is not asked twice.
    if (!isStaged) {
        co_await downloadAndVerify(*found, stagedPath);
        if (!self)
            co_return;
        reply = co_await askReadyToInstall();
        if (!self)
            co_return;
        if (reply == UpdateReply::dismiss) {
            endDismissedSession();
            co_return;
        }
    }
    co_await install(*found, stagedPath);
}

// A staged package counts as downloaded only while it still passes the
// checks it passed when it was staged: one changed on disk since, or one the
// feed now describes otherwise, is never offered as ready but removed and
// downloaded again.
QCoro::Task<bool> Updater::hasVerifiedStagedPackage(const AppcastItem& item, const QString& stagedPath) {
    const QFileInfo staged(stagedPath);
    // The size is compared first because it costs no reading. A file of the wrong size is left in
    // place here; downloadAndVerify removes it before the new one takes its name.
    if (!staged.isFile() || static_cast<quint64>(staged.size()) != item.length)
        co_return false;
    bool verified = true;
    try {
        co_await verifyOffThread(stagedPath, item, m_env.publicKey);
    } catch (const UpdaterError& error) {
        logLine(kUpdaterTag, u"staged update removed %1"_s.arg(error.logDetail()));
        QFile::remove(stagedPath);
        verified = false;
    }
    co_return verified;
}

QCoro::Task<UpdateReply> Updater::askUpdateFound(const AppcastItem& item, bool staged) {
    const UserUpdateStage stage = staged ? UserUpdateStage::installing : UserUpdateStage::notDownloaded;
    // item is captured by reference. It lives in the frame of checkDownloadAndInstall, which stays
    // suspended until the answer arrives.
    auto ask = [this, &item, stage](UpdateUserDriver::Reply reply) {
        m_driver.showUpdateFound(item, stage, std::move(reply));
    };
    co_return co_await awaitReply(std::move(ask));
}

QCoro::Task<UpdateReply> Updater::askReadyToInstall() {
    auto ask = [this](UpdateUserDriver::Reply reply) { m_driver.showReadyToInstallAndRelaunch(std::move(reply)); };
    co_return co_await awaitReply(std::move(ask));
}

QCoro::Task<> Updater::downloadAndVerify(const AppcastItem& item, const QString& stagedPath) {
    // Nothing is fetched for an update that could never be accepted.
    UpdatePackageVerifier::requireVerifiableItem(item);
    // The partial file sits beside its final name, so the rename stays within one folder. One left
    // by a crash is hidden but still found by removeFilesExcept.
    const QString partialPath = m_env.updateFolder + u"/."_s + QFileInfo(stagedPath).fileName() + u".partial"_s;
    QFile partial(partialPath);
    if (!partial.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !partial.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw UpdaterError(UpdaterError::Kind::storageFailed, u"download: cannot open the partial file"_s);

    PackageSink sink(partial, item.length, m_driver);
    m_driver.showDownloadInitiated();
    try {
        co_await m_env.transport.download(item.url, sink);
    } catch (const UpdateTransportError& error) {
        partial.remove();
        // The transport can only say that the receiver stopped. The sink's flags turn that into
        // the real cause; other transport errors pass on unchanged.
        if (sink.tooLong())
            throw UpdaterError(UpdaterError::Kind::wrongLength,
                               u"download: more than the announced length=%1"_s.arg(item.length));
        if (sink.writeFailed())
            throw UpdaterError(UpdaterError::Kind::storageFailed, u"download: write failed"_s);
        throw;
    }
    // Writes are buffered, so a full disk may show only here. The flush also has to come before
    // the check, which opens the file again by its path.
    if (!partial.flush()) {
        partial.remove();
        throw UpdaterError(UpdaterError::Kind::storageFailed, u"download: flush failed"_s);
    }
    partial.close();

    m_driver.showDownloadDidStartExtractingUpdate();
    try {
        co_await verifyOffThread(partialPath, item, m_env.publicKey);
    } catch (...) {
        QFile::remove(partialPath);
        throw;
    }
    // QFile::rename does not overwrite, so an older file of this name has to go first. The new one
    // has passed its checks by now.
    QFile::remove(stagedPath);
    if (!QFile::rename(partialPath, stagedPath)) {
        QFile::remove(partialPath);
        throw UpdaterError(UpdaterError::Kind::storageFailed, u"download: cannot stage the package"_s);
    }
    // Older packages are deleted only after the new one is in place.
    removeFilesExcept(stagedPath);
    logLine(kUpdaterTag, u"update staged version=%1 bytes=%2"_s.arg(item.version).arg(sink.received()));
}

QCoro::Task<> Updater::install(const AppcastItem& item, const QString& stagedPath) {
    QPointer<Updater> self(this);
    // The staged file may have been changed since it was checked; what the
    // desktop gets is what was verified just now.
    try {
        co_await verifyOffThread(stagedPath, item, m_env.publicKey);
    } catch (const UpdaterError&) {
        QFile::remove(stagedPath);
        throw;
    }
    if (!self)
        co_return;
    m_driver.showInstallingUpdate();
    // When the desktop refuses, the package stays staged, and a later session can offer it without
    // another download.
    if (!m_env.desktop.openFile(stagedPath))
        throw UpdaterError(UpdaterError::Kind::handoffFailed, u"install: the desktop refused the package"_s);
    logLine(kUpdaterTag, u"update handed to the desktop version=%1"_s.arg(item.version));
    endSession();
    // The callback is optional. The session is closed before it runs, since the application may
    // end there.
    if (m_env.terminateApplication)
        m_env.terminateApplication();
}

void Updater::failSession(const Error& error) {
    logLine(kUpdaterTag, u"update session failed %1"_s.arg(error.logDetail()));
    // While the error is on show the session is still active but no longer fetching, so
    // checkForUpdates() does nothing until the driver acknowledges.
    m_sessionFetching = false;
    QPointer<Updater> target(this);
    m_driver.showUpdaterError(error, [target] {
        if (target)
            target->endSession();
    });
}

void Updater::endDismissedSession() {
    m_driver.dismissUpdateInstallation();
    endSession();
}

void Updater::endSession() {
    // Makes a repeated call harmless: no second signal and no new timer.
    if (!m_sessionActive)
        return;
    m_sessionUserInitiated = false;
    m_sessionFetching = false;
    setSessionActive(false);
    scheduleNextCheck();
}

void Updater::setSessionActive(bool active) {
    if (active == m_sessionActive)
        return;
    m_sessionActive = active;
    Q_EMIT canCheckForUpdatesChanged();
}

void Updater::scheduleNextCheck() {
    // Dropped before the conditions are tested, so switching automatic checks off also cancels a
    // timer that is already running.
    m_scheduledCheck.reset();
    if (!m_started || !automaticallyChecksForUpdates())
        return;
    using Seconds = std::chrono::duration<double>;
    const double last = UpdaterSettings::lastUpdateCheckTime.read(m_env.settings);
    // If the interval were 24 hours, a check 6 hours ago would leave 18 to wait. An overdue check
    // gives a negative number, which the clamp raises to the launch delay.
    const double due = last + Seconds(kUpdateCheckInterval).count() - m_env.clock.nowSeconds();
    // A last check "in the future" (the clock was set back) waits one
    // interval, not until that moment comes round. A time that is no number
    // ("nan", "inf" in the file) was never a check: the first one waits the
    // usual delay after the start.
    const double wait = std::isfinite(last) ? std::clamp(due, Seconds(kLaunchCheckDelay).count(),
                                                         Seconds(kUpdateCheckInterval).count())
                                            : Seconds(kLaunchCheckDelay).count();
    m_scheduledCheck = m_env.timers.singleShot(
        std::chrono::duration_cast<std::chrono::milliseconds>(Seconds(wait)), this, [this] {
            // A session the user started may be running when the timer fires; the check is then
            // put off, since two sessions would share the same flags and files.
            if (m_sessionActive)
                scheduleNextCheck();
            else
                beginSession(false);
        });
}

// Naming the file after its digest means a feed that describes other bytes looks for another file.
// Without a digest the path is empty: nothing counts as staged, and downloadAndVerify throws
// before it uses the path.
QString Updater::stagedPackagePath(const AppcastItem& item) const {
    if (item.sha256.isEmpty())
        return {};
    return m_env.updateFolder + u"/"_s + QString::fromLatin1(item.sha256.toHex()) + packageExtension(item.url);
}

// An empty keptPath removes all files; subfolders are left alone. Paths are compared as text, so
// keptPath has to be spelled the way folder.filePath() spells it.
void Updater::removeFilesExcept(const QString& keptPath) const {
    const QDir folder(m_env.updateFolder);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (path != keptPath)
            QFile::remove(path);
    }
}
