#pragma once

#include "api/LocalAPIHelperInstaller.h"
#include "core/Clock.h"
#include "core/OneShotTimers.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class LocalApiControl;
class Pasteboard;
class SettingsStore;
struct SettingsPageServices;

// The Integrations section: the local API's switch, which stores
// "localAPIEnabled" and then starts or stops the server, and the
// command-line helper's row: whether its link is there, its install, and an
// example command for the clipboard. The install's outcome lives as long as
// the page. GUI thread.
class IntegrationsSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString toggleTitle READ toggleTitle CONSTANT)
    Q_PROPERTY(QString toggleDescription READ toggleDescription CONSTANT)
    Q_PROPERTY(QString runningHint READ runningHint CONSTANT)
    Q_PROPERTY(bool isServing READ isServing CONSTANT)
    Q_PROPERTY(QString commandLineToolTitle READ commandLineToolTitle CONSTANT)
    Q_PROPERTY(QString copyCommandTooltip READ copyCommandTooltip CONSTANT)
    Q_PROPERTY(QString documentationTitle READ documentationTitle CONSTANT)
    Q_PROPERTY(QUrl documentationUrl READ documentationUrl CONSTANT)
    Q_PROPERTY(QString installButtonTitle READ installButtonTitle CONSTANT)
    Q_PROPERTY(bool localAPIEnabled READ localAPIEnabled NOTIFY localAPIEnabledChanged)
    Q_PROPERTY(bool cliInstalled READ cliInstalled NOTIFY cliStateChanged)
    Q_PROPERTY(bool cliInstallFailed READ cliInstallFailed NOTIFY cliStateChanged)
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY cliStateChanged)
    Q_PROPERTY(QString cliStatusText READ cliStatusText NOTIFY cliStateChanged)
    Q_PROPERTY(bool showsCopyButton READ showsCopyButton NOTIFY cliStateChanged)
    Q_PROPERTY(bool showsInstallOutcome READ showsInstallOutcome NOTIFY cliStateChanged)
    Q_PROPERTY(QString installOutcomeText READ installOutcomeText NOTIFY cliStateChanged)
    Q_PROPERTY(QString exampleCommand READ exampleCommand NOTIFY cliStateChanged)
    Q_PROPERTY(bool showsSearchPathNotice READ showsSearchPathNotice NOTIFY cliStateChanged)
    Q_PROPERTY(QString searchPathNotice READ searchPathNotice NOTIFY cliStateChanged)
    Q_PROPERTY(QString searchPathLine READ searchPathLine NOTIFY cliStateChanged)
    Q_PROPERTY(bool didCopyCommand READ didCopyCommand NOTIFY didCopyCommandChanged)
    Q_PROPERTY(QString copyButtonText READ copyButtonText NOTIFY copyButtonTextChanged)
public:
    // The copy confirmation shows this long after each click.
    static constexpr std::chrono::milliseconds kCopyConfirmation{1600};
    // The command's arguments in the example, after its name.
    static constexpr QStringView kExampleArguments = u" list --limit 3";

    explicit IntegrationsSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
    ~IntegrationsSettingsViewModel() override;

    QString title() const;
    QString toggleTitle() const;
    QString toggleDescription() const;
    QString runningHint() const;
    // Whether the switched-on API serves anything in this build.
    bool isServing() const;
    QString commandLineToolTitle() const;
    QString copyCommandTooltip() const;
    QString documentationTitle() const;
    QUrl documentationUrl() const;
    QString installButtonTitle() const;
    bool localAPIEnabled() const { return m_localAPIEnabled; }
    // A file is at the full command's path, links followed: a dangling link
    // counts as not installed.
    bool cliInstalled() const { return m_cliInstalled; }
    bool cliInstallFailed() const { return m_cliInstallFailed; }
    bool cliInstallCancelled() const { return m_cliInstallCancelled; }
    // A helper file is there to link to.
    bool canInstall() const { return m_canInstall; }
    QString cliStatusText() const;
    bool showsCopyButton() const { return m_cliInstalled && !m_cliInstallFailed; }
    bool showsInstallOutcome() const { return m_installOutcome && showsCopyButton(); }
    const std::optional<LocalAPIHelperInstaller::InstallOutcome>& installOutcome() const { return m_installOutcome; }
    QString installOutcomeText() const;
    // "mq" while the alias links to the application's own helper, else
    // "murmurscribe", then the arguments; read from the link each time.
    QString exampleCommand() const;
    bool didCopyCommand() const { return m_didCopyCommand; }
    QString copyButtonText() const;
    // The links' folder is not on the search path, so a terminal would not
    // find the command; read with the links.
    bool showsSearchPathNotice() const { return !m_linkFolderOnSearchPath; }
    QString searchPathNotice() const;
    // The shell line that puts the links' folder first on the search path.
    QString searchPathLine() const;

    // `folder` as a double-quoted shell word: under `home` through $HOME.
    static QString searchPathLineFor(const QString& folder, const QString& home);
    // Whether `searchPath` (a PATH value) names `folder`.
    static bool searchPathHolds(const QString& searchPath, const QString& folder);

    // The switch: stores the setting, then starts or stops the server.
    Q_INVOKABLE void setLocalAPIEnabled(bool enabled);
    Q_INVOKABLE void installCLI();
    Q_INVOKABLE void copyExampleCommand();
    // The section came on screen: the links and the helper are read again.
    Q_INVOKABLE void appeared();

Q_SIGNALS:
    void localAPIEnabledChanged();
    void cliStateChanged();
    void didCopyCommandChanged();
    void copyButtonTextChanged();

private:
    struct CliState {
        bool installed;
        bool failed;
        bool cancelled;
        bool canInstall;
        std::optional<LocalAPIHelperInstaller::InstallOutcome> outcome;
        QString exampleCommand;
        bool linkFolderOnSearchPath;
        bool operator==(const CliState&) const = default;
    };
    CliState cliState() const;
    // Announces what differs from `before`, and nothing when nothing does.
    void announceCliChanges(const CliState& before);
    void readLinks();
    void setDidCopyCommand(bool value);

    SettingsStore& m_settings;
    LocalApiControl& m_localApi;
    Pasteboard& m_pasteboard;
    TimerSource& m_timers;
    LocalAPIHelperInstaller& m_installer;
    bool m_localAPIEnabled;
    bool m_cliInstalled = false;
    bool m_cliInstallFailed = false;
    bool m_cliInstallCancelled = false;
    bool m_canInstall = false;
    std::optional<LocalAPIHelperInstaller::InstallOutcome> m_installOutcome;
    QString m_exampleCommand;
    std::function<QString()> m_searchPath;
    bool m_linkFolderOnSearchPath = true;
    bool m_didCopyCommand = false;
    OneShotTimers m_copyResets;
};
