/*
 * Backs the Integrations section, which joins the local API switch to the command-line helper's
 * row. What the row shows is derived from the file system: readLinks looks at the helper, its
 * links and the search path, and fills the members without a signal. Methods that may change the
 * row therefore take a snapshot first, do their work, and hand the snapshot to announceCliChanges,
 * which emits only on a difference. The copy confirmation runs beside this with its own flag and
 * timers, and shares the copy button's text signal with the example command.
 */
#include "ui/settings/IntegrationsSettingsViewModel.h"

#include "api/LocalApiControl.h"
#include "api/LocalApiSettings.h"
#include "core/Log.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "platform/clipboard/Pasteboard.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/TextServicesSettingsTexts.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

using namespace Qt::Literals::StringLiterals;
namespace TextServicesTexts = TextServicesSettingsTexts;

namespace {

// A file is there, links followed.
bool integrationsFileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).exists();
}

} // namespace

IntegrationsSettingsViewModel::IntegrationsSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_settings(services.settings), m_localApi(services.state.services().localApi),
      m_pasteboard(services.state.services().pasteboard), m_timers(services.timers),
      m_installer(services.helperInstaller),
      m_localAPIEnabled(LocalApiSettings::localAPIEnabled.read(services.settings)),
      m_searchPath(services.searchPath) {
    // Fills the row before anyone can be connected, so no snapshot or announcement is needed here.
    readLinks();
}

IntegrationsSettingsViewModel::~IntegrationsSettingsViewModel() = default;

QString IntegrationsSettingsViewModel::title() const {
    return TextServicesTexts::kIntegrations.text();
}

QString IntegrationsSettingsViewModel::toggleTitle() const {
    return TextServicesTexts::kLocalApiToggle.text();
}

QString IntegrationsSettingsViewModel::toggleDescription() const {
    return TextServicesTexts::kLocalApiToggleDescription.text();
}

// A build without the server must not say it serves.
QString IntegrationsSettingsViewModel::runningHint() const {
    return isServing() ? TextServicesTexts::kLocalApiRunningHint.text()
                       : TextServicesTexts::kLocalApiUnavailableHint.text();
}

bool IntegrationsSettingsViewModel::isServing() const {
    return m_localApi.isAvailable();
}

QString IntegrationsSettingsViewModel::commandLineToolTitle() const {
    return TextServicesTexts::kCommandLineTool.text();
}

QString IntegrationsSettingsViewModel::copyCommandTooltip() const {
    return TextServicesTexts::kCopyCommand.text();
}

QString IntegrationsSettingsViewModel::documentationTitle() const {
    return TextServicesTexts::kDocumentationLink.text();
}

QUrl IntegrationsSettingsViewModel::documentationUrl() const {
    return QUrl(u"https://murmurscribe.app/docs/cli"_s);
}

QString IntegrationsSettingsViewModel::installButtonTitle() const {
    return TextServicesTexts::kInstallButton.text();
}

QString IntegrationsSettingsViewModel::cliStatusText() const {
    // Failure is asked first because a failed reinstall keeps m_cliInstalled true: the row then
    // reports the failure instead of the older success.
    if (m_cliInstallFailed)
        return m_cliInstallCancelled ? TextServicesTexts::kInstallCancelled.text() : TextServicesTexts::kInstallFailed.text();
    if (m_cliInstalled)
        return TextServicesTexts::kCliInstalled.text() + u" \u00b7 "_s + TextServicesTexts::kTryIt.text();
    return TextServicesTexts::kCliHint.text();
}

QString IntegrationsSettingsViewModel::installOutcomeText() const {
    // Empty until an install succeeds, and again after a failed one, since installCLI resets the
    // outcome before it tries.
    if (!m_installOutcome)
        return {};
    QString text = TextServicesTexts::kInstallLinked.text().arg(m_installOutcome->linkedPaths.join(u", "_s));
    if (m_installOutcome->mqSkippedBecauseTaken)
        text += u'\n' + TextServicesTexts::kInstallMqTaken.text();
    return text;
}

QString IntegrationsSettingsViewModel::exampleCommand() const {
    return m_exampleCommand;
}

QString IntegrationsSettingsViewModel::copyButtonText() const {
    return m_didCopyCommand ? TextServicesTexts::kCommandCopied.text() : m_exampleCommand;
}

QString IntegrationsSettingsViewModel::searchPathNotice() const {
    // Takes the folder part of the full command's link: "/home/ana/bin/murmurscribe" gives
    // "/home/ana/bin".
    const QString folder = QFileInfo(m_installer.commandLinks().fullCommandPath).path();
    return TextServicesTexts::kSearchPathNotice.text().arg(libraryPathDisplayText(folder, QDir::homePath()));
}

QString IntegrationsSettingsViewModel::searchPathLine() const {
    return searchPathLineFor(QFileInfo(m_installer.commandLinks().fullCommandPath).path(), QDir::homePath());
}

QString IntegrationsSettingsViewModel::searchPathLineFor(const QString& folder, const QString& home) {
    QString word = folder;
    QString prefix;
    // The slash keeps a sibling such as "/home/anabel/bin" from matching the home "/home/ana". The
    // home folder itself doesn't match either and is written out in full.
    if (folder.startsWith(home + u'/')) {
        // Keeps the leading slash: "/home/ana/.local/bin" under "/home/ana" leaves "/.local/bin",
        // and the finished line is export PATH="$HOME/.local/bin:$PATH".
        word = folder.mid(home.size());
        prefix = u"$HOME"_s;
    }
    // Inside double quotes only these four keep a meaning of their own.
    QString quoted;
    // Only the folder's own characters are escaped, so "/opt/a$b" becomes "/opt/a\$b". The $HOME
    // prefix is kept apart and joined afterwards, as an escaped dollar would stop the shell from
    // expanding it.
    for (const QChar c : word) {
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'`')
            quoted += u'\\';
        quoted += c;
    }
    return u"export PATH=\""_s + prefix + quoted + u":$PATH\""_s;
}

bool IntegrationsSettingsViewModel::searchPathHolds(const QString& searchPath, const QString& folder) {
    // Compared first as cleaned text, which also works for a folder that doesn't exist yet:
    // "/usr/local/bin/" and "/usr/local/./bin" both become "/usr/local/bin".
    const QString wanted = QDir::cleanPath(folder);
    // Resolves symbolic links, so an entry that reaches the folder by another route still counts.
    // The result is empty for a missing path, hence the check in the loop: without it, a missing
    // folder would match any missing entry.
    const QString wantedCanonical = QFileInfo(folder).canonicalFilePath();
    for (const QString& entry : searchPath.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::cleanPath(entry) == wanted)
            return true;
        if (!wantedCanonical.isEmpty() && QFileInfo(entry).canonicalFilePath() == wantedCanonical)
            return true;
    }
    return false;
}

void IntegrationsSettingsViewModel::setLocalAPIEnabled(bool enabled) {
    if (enabled == m_localAPIEnabled)
        return;
    // Stored first: the server's start reads the key itself.
    LocalApiSettings::localAPIEnabled.write(m_settings, enabled);
    m_localAPIEnabled = enabled;
    Q_EMIT localAPIEnabledChanged();
    if (enabled)
        m_localApi.enable();
    else
        m_localApi.disable();
}

void IntegrationsSettingsViewModel::installCLI() {
    // Taken before the flags are cleared, so the announcement at the end compares the state before
    // the click with the final one and the steps between are not announced.
    const CliState before = cliState();
    m_cliInstallFailed = false;
    m_cliInstallCancelled = false;
    m_installOutcome.reset();
    try {
        // If install throws, the assignment doesn't happen and the outcome stays empty from the
        // reset above.
        m_installOutcome = m_installer.install();
    } catch (const LocalAPIHelperInstaller::InstallError& error) {
        m_cliInstallFailed = true;
        m_cliInstallCancelled = error.isUserCancelled();
        logLine(u"LocalAPI", u"CLI install "_s + (m_cliInstallCancelled ? u"cancelled by user"_s : u"failed"_s) +
                                 u": "_s + error.message());
    } catch (const std::exception& error) {
        // Only an InstallError can report a cancellation; other exceptions leave the cancelled
        // flag false and show as a plain failure.
        m_cliInstallFailed = true;
        logLine(u"LocalAPI", u"CLI install failed: "_s + QString::fromUtf8(error.what()));
    }
    // A failure leaves the installed state as it was; a success reads the
    // link afresh. The example follows the alias either way.
    readLinks();
    if (m_cliInstallFailed)
        m_cliInstalled = before.installed;
    announceCliChanges(before);
}

void IntegrationsSettingsViewModel::copyExampleCommand() {
    const CliState before = cliState();
    // The alias may have changed since the last reading, so the links are read again before
    // copying. The clipboard then gets the same command that the row announces.
    readLinks();
    announceCliChanges(before);
    m_pasteboard.clearContents();
    m_pasteboard.setString(m_exampleCommand);
    setDidCopyCommand(true);
    // Each click hides the confirmation its own time later.
    m_copyResets.start(m_timers, kCopyConfirmation, this, [this] { setDidCopyCommand(false); });
}

// Takes over a setting changed elsewhere and announces it, but doesn't start or stop the server:
// that belongs to setLocalAPIEnabled.
void IntegrationsSettingsViewModel::appeared() {
    const bool enabled = LocalApiSettings::localAPIEnabled.read(m_settings);
    if (enabled != m_localAPIEnabled) {
        m_localAPIEnabled = enabled;
        Q_EMIT localAPIEnabledChanged();
    }
    const CliState before = cliState();
    readLinks();
    announceCliChanges(before);
}

IntegrationsSettingsViewModel::CliState IntegrationsSettingsViewModel::cliState() const {
    // The values are matched to CliState's fields by position. Several neighbours are bool, so a
    // swapped pair would still compile and mix up the states; keep both orders the same.
    return {m_cliInstalled,   m_cliInstallFailed, m_cliInstallCancelled,   m_canInstall,
            m_installOutcome, m_exampleCommand,   m_linkFolderOnSearchPath};
}

void IntegrationsSettingsViewModel::announceCliChanges(const CliState& before) {
    const CliState now = cliState();
    if (now == before)
        return;
    Q_EMIT cliStateChanged();
    // The button shows the example command unless the confirmation is up, so it has a signal of
    // its own, sent here and from setDidCopyCommand.
    if (now.exampleCommand != before.exampleCommand)
        Q_EMIT copyButtonTextChanged();
}

// Emits nothing itself; a caller that may change visible state has to announce it.
void IntegrationsSettingsViewModel::readLinks() {
    const LocalAPICommandLinks links = m_installer.commandLinks();
    m_cliInstalled = integrationsFileExists(links.fullCommandPath);
    m_canInstall = integrationsFileExists(m_installer.installedHelperPath());
    // Only a link whose target names the application counts as its own alias.
    const QFileInfo alias(links.shortAliasPath);
    // A plain file at the alias path, or a link to some other program, fails this test. The
    // example then reads "murmurscribe list --limit 3" instead of "mq list --limit 3".
    const bool aliasIsOurs = alias.isSymLink() && alias.symLinkTarget().contains(u"Murmurscribe"_s);
    m_exampleCommand = (aliasIsOurs ? u"mq"_s : u"murmurscribe"_s) + kExampleArguments.toString();
    // With no search path function supplied, the folder counts as found and the notice stays
    // hidden.
    m_linkFolderOnSearchPath =
        !m_searchPath || searchPathHolds(m_searchPath(), QFileInfo(links.fullCommandPath).path());
}

void IntegrationsSettingsViewModel::setDidCopyCommand(bool value) {
    if (value == m_didCopyCommand)
        return;
    m_didCopyCommand = value;
    Q_EMIT didCopyCommandChanged();
    Q_EMIT copyButtonTextChanged();
}
