#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class LoginItemService;
class SettingsStore;
class StyledPickerRowViewModel;
class ThemeManager;
class UpdaterViewModel;
class VirevidState;
struct SettingsPageServices;

// The General section: theme, launch at login, taskbar presence and updates.
// The page keeps it for its whole life, so the launch-at-login flags outlast
// the swap to the Recycle Bin and back. GUI thread.
class GeneralSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_MOC_INCLUDE("ui/sidebar/StyledDropdownViewModel.h")
    Q_MOC_INCLUDE("ui/update/UpdaterViewModel.h")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(StyledPickerRowViewModel* theme READ theme CONSTANT)
    Q_PROPERTY(QString launchAtLoginTitle READ launchAtLoginTitle CONSTANT)
    Q_PROPERTY(QString launchAtLoginDescription READ launchAtLoginDescription CONSTANT)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    // True while the page, not the user, moves the switch; such a move is not meant to slide.
    Q_PROPERTY(bool isSyncingLaunchAtLogin READ isSyncingLaunchAtLogin NOTIFY isSyncingLaunchAtLoginChanged)
    Q_PROPERTY(QString hideTaskbarIconTitle READ hideTaskbarIconTitle CONSTANT)
    Q_PROPERTY(QString hideTaskbarIconDescription READ hideTaskbarIconDescription CONSTANT)
    Q_PROPERTY(bool hideTaskbarIcon READ hideTaskbarIcon NOTIFY hideTaskbarIconChanged)
    Q_PROPERTY(QString checkForUpdatesTitle READ checkForUpdatesTitle CONSTANT)
    Q_PROPERTY(QString automaticallyCheckTitle READ automaticallyCheckTitle CONSTANT)
    Q_PROPERTY(QString automaticallyCheckDescription READ automaticallyCheckDescription CONSTANT)
    Q_PROPERTY(UpdaterViewModel* updater READ updater CONSTANT)
public:
    explicit GeneralSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
    ~GeneralSettingsViewModel() override;

    QString title() const;
    StyledPickerRowViewModel* theme() const { return m_themeRow; }
    QString launchAtLoginTitle() const;
    QString launchAtLoginDescription() const;
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool didInitializeLaunchAtLogin() const { return m_didInitializeLaunchAtLogin; }
    bool isSyncingLaunchAtLogin() const { return m_isSyncingLaunchAtLogin; }
    QString hideTaskbarIconTitle() const;
    QString hideTaskbarIconDescription() const;
    bool hideTaskbarIcon() const { return m_hideTaskbarIcon; }
    QString checkForUpdatesTitle() const;
    QString automaticallyCheckTitle() const;
    QString automaticallyCheckDescription() const;
    UpdaterViewModel* updater() const { return &m_updater; }

    // The page's appearance job: shows what the system reports, registers
    // nothing. Only an enabled login item counts as on.
    void syncLaunchAtLogin();

    // The user flipped the launch-at-login switch.
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void setHideTaskbarIcon(bool hidden);
    Q_INVOKABLE void checkForUpdates();

Q_SIGNALS:
    void launchAtLoginChanged();
    void isSyncingLaunchAtLoginChanged();
    void hideTaskbarIconChanged();

private:
    void moveLaunchAtLogin(bool enabled);
    void launchAtLoginDidChange(bool enabled);
    void setSyncing(bool syncing);

    VirevidState& m_state;
    SettingsStore& m_settings;
    TimerSource& m_timers;
    ThemeManager& m_themeManager;
    UpdaterViewModel& m_updater;
    LoginItemService& m_loginItem;
    StyledPickerRowViewModel* m_themeRow;
    bool m_launchAtLogin = false;
    bool m_didInitializeLaunchAtLogin = false;
    bool m_isSyncingLaunchAtLogin = false;
    bool m_hideTaskbarIcon = false;
    std::unique_ptr<TimerSource::Timer> m_syncEnd;
};
