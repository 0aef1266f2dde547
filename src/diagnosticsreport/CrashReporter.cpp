/*
 * Offers to send new crash reports once per launch and retries those an earlier launch did not
 * deliver. checkAtLaunch first restarts the stored pending uploads, then shouldAsk decides from
 * the settings whether the reports found deserve a prompt, and the answer leads to an upload or a
 * recorded decline. An upload puts its paths in the pending list before the first read and takes
 * each out once it is delivered or proves unreadable, so an interrupted run leaves the remainder
 * for the next launch. Report text has the user's paths replaced before it is posted.
 */
#include "diagnosticsreport/CrashReporter.h"

#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "core/ThreadPoolTask.h"
#include "diagnostics/CrashReportReader.h"
#include "diagnosticsreport/CrashReporterSettings.h"
#include "diagnosticsreport/CrashUploadTransport.h"
#include "platform/dialogs/DialogService.h"
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kPromptTitle{"CrashReporter", "crash_report_title",
                                     "Murmurscribe quit unexpectedly last time",
                                     "Murmurscribe quit unexpectedly last time"};
constexpr LocalizedText kPromptMessage{
    "CrashReporter", "crash_report_message",
    "Ask to send an anonymous crash report; stack + system version only, never audio/transcripts/identity",
    "Would you like to send an anonymous crash report? It holds only the program's stack and the system "
    "version, never audio, transcripts or anything that identifies you."};
constexpr LocalizedText kSendButton{"CrashReporter", "crash_report_send", "Send Report", "Send Report"};
constexpr LocalizedText kDontSendButton{"CrashReporter", "crash_report_dont_send", "Don't Send", "Don't Send"};
constexpr LocalizedText kThanks{"CrashReporter", "crash_report_thanks", "Crash report sent — thank you!",
                                "Crash report sent — thank you!"};

constexpr int kHttpOk = 200;
// The button indices follow the order in which askToSend fills alert.buttons; reordering one
// without the other swaps the answers.
constexpr int kSendButtonIndex = 0;
constexpr int kDontSendButtonIndex = 1;
const QString kCappedSuffix = u"capped"_s;

// The seen cursor is first set from this value and later from a report's createdAt, so both have
// to be on the same time scale.
double referenceNow(const Clock& clock) { return StoredJson::referenceDateSecondsFrom1970(clock.nowSeconds()); }

// Reads a report that is a regular file in full, up to one byte past the
// limit; none when it cannot be opened or read, is no regular file or is
// larger than the limit.
std::optional<QByteArray> readRegularFile(FileOps& files, const QString& path, qsizetype limit) {
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, not following a link: a FIFO or a link under a report's
    // name is neither waited on nor followed.
    const int fd = files.open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray data;
    // The type is checked on the open descriptor, so it describes the very file that is read, even
    // if the name is replaced meanwhile. The extra byte tells a file of exactly the limit, which
    // is accepted, from a longer one.
    const bool read = files.fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      readUpTo(files, fd, static_cast<off_t>(limit) + 1, data) == 0;
    files.close(fd);
    if (!read || data.size() > limit)
        return std::nullopt;
    return data;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the data an error instead of input held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

CrashReporter::CrashReporter(Services services, Config config)
    : m_services(std::move(services)), m_config(std::move(config)) {}

// An empty URL means there is no usable endpoint; checkAtLaunch takes it as the sign to do
// nothing.
QUrl CrashReporter::endpoint() const {
    if (m_config.endpointHost.isEmpty())
        return {};
    const QUrl url(m_config.endpointHost + u"/report"_s, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void CrashReporter::checkAtLaunch() {
    if (m_config.hostedByTestRunner || m_didCheckThisLaunch)
        return;
    // Set before the remaining checks, so a second call does nothing even when the first one
    // stopped early.
    m_didCheckThisLaunch = true;
    // A build without an endpoint offers nothing and sends nothing.
    if (endpoint().isEmpty())
        return;
    const QStringList pending = CrashReporterSettings::pendingUploads.read(m_services.settings);
    // The task runs until its first suspension and then continues on its own, so the check for new
    // reports below does not wait for the retry. Passing false keeps a retry from showing the
    // thank-you toast.
    if (!pending.isEmpty())
        uploadPendingReports(pending, false);
    if (!m_config.reportsFolder)
        return;
    const QString version = m_config.version.versionOr(u"?");
    const CrashReportDecision decision = shouldAsk(m_services.files, *m_config.reportsFolder, m_config.processName,
                                                   m_services.settings, version, referenceNow(m_services.clock));
    if (decision.kind == CrashReportDecision::Kind::ask)
        askToSend(decision.paths);
}

void CrashReporter::askToSend(QStringList paths) {
    AlertSpec alert;
    alert.title = kPromptTitle.text();
    alert.message = kPromptMessage.text();
    alert.buttons = {kSendButton.text(), kDontSendButton.text()};
    alert.style = AlertSpec::Style::informational;
    alert.activateApplication = true;
    alert.escapeButtonIndex = kDontSendButtonIndex;
    // Any index other than the send button counts as a decline. The callback uses this, so the
    // reporter has to exist until the dialog is answered.
    m_services.dialogs.showAlert(alert, [this, paths = std::move(paths)](int button) {
        if (button == kSendButtonIndex)
            uploadPendingReports(paths, true);
        else
            recordDecline(m_services.settings, m_config.version.versionOr(u"?"));
    });
}

// The order of the checks matters because they write as they go: the cursor moves as soon as
// reports are found, while the ask date changes only when a prompt will follow. A capped or too
// recent result therefore uses up the reports without restarting the interval.
CrashReportDecision CrashReporter::shouldAsk(FileOps& files, const QString& folder, QStringView processName,
                                             SettingsStore& settings, const QString& version, double now) {
    using Kind = CrashReportDecision::Kind;
    // Reports from before the first check are never offered.
    if (!settings.contains(CrashReporterSettings::seenCursor.name)) {
        CrashReporterSettings::seenCursor.write(settings, now);
        return {Kind::cursorCreated, {}};
    }
    const double cursor = CrashReporterSettings::seenCursor.read(settings);
    QList<CrashReportReader::Report> reports = CrashReportReader::findCrashReports(files, folder, processName, cursor);
    if (reports.isEmpty())
        return {Kind::nothingNew, {}};
    // From here on these reports count as seen, whatever the answer.
    const auto newest = std::max_element(reports.cbegin(), reports.cend(), [](const auto& a, const auto& b) {
        return a.createdAt < b.createdAt;
    });
    CrashReporterSettings::seenCursor.write(settings, newest->createdAt);
    // The cap belongs to one version: a stored "1.4:capped" silences 1.4, while 1.5 may ask again.
    if (CrashReporterSettings::declines.read(settings) == version + u':' + kCappedSuffix)
        return {Kind::declinesCapped, {}};
    if (now - CrashReporterSettings::lastAskDate.read(settings) < kAskIntervalSeconds)
        return {Kind::askedRecently, {}};
    CrashReporterSettings::lastAskDate.write(settings, now);
    // Newest first, so the limit below drops the oldest. Those dropped are not kept for a later
    // prompt, as the cursor already stands at the newest report.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    QStringList paths;
    for (qsizetype i = 0; i < std::min<qsizetype>(reports.size(), kMaxReportsPerPrompt); ++i)
        paths.append(reports.at(i).path);
    return {Kind::ask, paths};
}

// The first decline of version 1.4 stores "1.4:1"; the second reads 1, counts 2 and stores
// "1.4:capped", the exact text shouldAsk compares with. A value left by another version does not
// match the prefix, so the count starts again at 1.
void CrashReporter::recordDecline(SettingsStore& settings, const QString& version) {
    const QString prefix = version + u':';
    const QString stored = CrashReporterSettings::declines.read(settings);
    int count = 1;
    if (stored.startsWith(prefix)) {
        bool ok = false;
        const int earlier = QStringView(stored).mid(prefix.size()).toInt(&ok, 10);
        count = (ok ? earlier : 0) + 1;
    }
    CrashReporterSettings::declines.write(settings, count > 1 ? prefix + kCappedSuffix : prefix + QString::number(count));
}

// Takes one path out of the pending list. The list is read afresh each time because a retry and a
// newly approved upload can take turns while one waits; writing back an older copy would lose the
// other's changes.
void CrashReporter::savePendingUploads(const QString& path) {
    QStringList pending = CrashReporterSettings::pendingUploads.read(m_services.settings);
    if (pending.removeAll(path) > 0)
        CrashReporterSettings::pendingUploads.write(m_services.settings, pending);
}

// With the folder "/r" and the process "app", "/r/app-1.ips" passes. "/r/x/../app-1.ips" fails
// because cleaning changes it, and "/r/sub/app-1.ips" because its folder differs.
bool CrashReporter::isOwnReportPath(const QString& path) const {
    if (!m_config.reportsFolder || m_config.processName.isEmpty() || QDir::isRelativePath(path) ||
        QDir::cleanPath(path) != path)
        return false;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    return path.left(slash) == QDir::cleanPath(*m_config.reportsFolder) && !name.startsWith(u'.') &&
           name.startsWith(m_config.processName + u'-') && name.endsWith(u".ips"_s);
}

QCoro::Task<std::optional<QString>> CrashReporter::readReport(QString path) const {
    // The pending list is a setting anyone with the user's rights can edit:
    // only our own reports in our own folder are ever read.
    if (!isOwnReportPath(path))
        co_return std::nullopt;
    // The worker gets a pointer to the file operations and its own copy of the path, so it does
    // not touch the reporter from the pool thread.
    FileOps* files = &m_services.files;
    // Named, not written inside the co_await: GCC 12 destroys such a lambda twice.
    auto read = [files, path] { return readRegularFile(*files, path, kMaxReportBytes); };
    const std::optional<QByteArray> bytes = co_await runOnThreadPool(std::move(read));
    if (!bytes)
        co_return std::nullopt;
    co_return decodeUtf8(*bytes);
}

// The paths are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> CrashReporter::uploadPendingReports(QStringList paths, bool isNew) {
    try {
        QStringList pending = CrashReporterSettings::pendingUploads.read(m_services.settings);
        // The set keeps a path that is already pending, or given twice, from being added again.
        QSet<QString> known(pending.cbegin(), pending.cend());
        for (const QString& path : std::as_const(paths)) {
            if (!known.contains(path)) {
                known.insert(path);
                pending.append(path);
            }
        }
        CrashReporterSettings::pendingUploads.write(m_services.settings, pending);
        const QString appVersion = m_config.version.versionOr(u"?") + u" ("_s + m_config.version.buildOr(u"?") + u')';
        const QUrl target = endpoint();
        QStringList sent;
        for (const QString& path : std::as_const(paths)) {
            const std::optional<QString> text = co_await readReport(path);
            if (!text) {
                // A report that cannot be read, is too large, is not valid UTF-8 or is not our own
                // is given up for good; keeping it would repeat the failure at each launch.
                savePendingUploads(path);
                continue;
            }
            const QByteArray body = redactUserPaths(*text, m_config.homePath, m_config.loginName).toUtf8();
            const int status = co_await m_services.transport.post(target, body, appVersion);
            // Any other status leaves the path pending. If A gets 200 and B gets 503, the list
            // ends as B alone, which the next launch tries again.
            if (status == kHttpOk) {
                sent.append(path);
                savePendingUploads(path);
            }
        }
        if (isNew && !sent.isEmpty() && m_services.showToast)
            m_services.showToast(kThanks.text(), kThanksToastSeconds);
    } catch (const std::exception& error) {
        logLine(u"CrashReporter", u"upload failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"CrashReporter", u"upload failed"_s);
    }
}

// Cleaning removes a trailing slash, so "/home/al/" also matches a bare "/home/al". The folder is
// escaped because a dot in a name would otherwise match any character.
QString CrashReporter::redactUserPaths(QString text, const QString& homePath, const QString& loginName) {
    const QString home = QDir::cleanPath(homePath);
    // A home of "/" or none would blank every path, not the user's.
    if (!homePath.isEmpty() && home != u"/"_s) {
        // Only the home folder itself, not a longer name it begins
        // ("/home/al" in "/home/alice").
        const QRegularExpression homeFolder(QRegularExpression::escape(home) + uR"((?![^/\s"'\\]))"_s);
        text.replace(homeFolder, u"/home/USER"_s);
    }
    // Covers a home folder located elsewhere: with home "/srv/al" and login "al", "/home/al/x" is
    // untouched by the first step and becomes "/home/USER/x" here. The closing slash keeps
    // "/home/alice/" as it is.
    if (!loginName.isEmpty())
        text.replace(u"/home/"_s + loginName + u'/', u"/home/USER/"_s);
    return text;
}
