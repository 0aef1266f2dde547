/*
 * Drives the General settings section from a handful of shared services, and its delicate part is
 * the launch-at-login switch. Its value moves for two reasons, a user's flip or a reading of the
 * system's status, and both pass through one mover that then decides whether to register anything.
 * Two flags make that decision: one says a first reading has finished, the other that the page
 * itself is moving the switch. So syncLaunchAtLogin has to run before a flip can reach the login
 * item. The theme picker and the taskbar switch are simpler, each passing its change straight on.
 */
#include "ui/settings/GeneralSettingsViewModel.h"

#include "platform/loginitem/LoginItemService.h"
#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "state/loginitem/LoginItemState.h"
#include "ui/design/ThemeManager.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/SettingsSectionTexts.h"
#include "ui/sidebar/StyledDropdownViewModel.h"
#include "ui/update/UpdaterViewModel.h"

using namespace Qt::Literals::StringLiterals;

namespace Texts = SettingsSectionTexts;

GeneralSettingsViewModel::GeneralSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_state(services.state), m_settings(services.settings), m_timers(services.timers),
      m_themeManager(services.theme), m_updater(services.updater), m_loginItem(services.loginItem),
      m_themeRow(StyledPickerRowViewModel::create<AppTheme>(Texts::kTheme.text(), std::nullopt, u"paintbrush"_s,
                                                            services.theme.currentTheme(), this)),
      m_hideTaskbarIcon(VirevidStateSettings::hideDockIcon.read(services.settings)) {
    // The picker and the theme manager are tied both ways: a pick selects the theme, and a theme
    // change sets the picker's selection. A selection that doesn't read as an AppTheme is ignored.
    StyledDropdownViewModel* dropdown = m_themeRow->dropdown();
    connect(dropdown, &StyledDropdownViewModel::picked, this, [this, dropdown] {
        if (const std::optional<AppTheme> picked = dropdown->selectionAs<AppTheme>())
            m_themeManager.selectTheme(*picked);
    });
    // The theme may change elsewhere (the other host's page): the picker follows.
    connect(&m_themeManager, &ThemeManager::currentThemeChanged, this,
            [this, dropdown] { dropdown->setSelection(m_themeManager.currentThemeRawText()); });
}

GeneralSettingsViewModel::~GeneralSettingsViewModel() = default;

QString GeneralSettingsViewModel::title() const {
    return Texts::kGeneral.text();
}

QString GeneralSettingsViewModel::launchAtLoginTitle() const {
    return Texts::kLaunchAtLogin.text();
}

QString GeneralSettingsViewModel::launchAtLoginDescription() const {
    return Texts::kLaunchAtLoginDescription.text();
}

QString GeneralSettingsViewModel::hideTaskbarIconTitle() const {
    return Texts::kHideTaskbarIcon.text();
}

QString GeneralSettingsViewModel::hideTaskbarIconDescription() const {
    return Texts::kHideTaskbarIconDescription.text();
}

QString GeneralSettingsViewModel::checkForUpdatesTitle() const {
    return Texts::kCheckForUpdates.text();
}

QString GeneralSettingsViewModel::automaticallyCheckTitle() const {
    return Texts::kAutomaticallyCheck.text();
}

QString GeneralSettingsViewModel::automaticallyCheckDescription() const {
    return Texts::kAutomaticallyCheckDescription.text();
}

void GeneralSettingsViewModel::syncLaunchAtLogin() {
    const bool systemStarts = m_loginItem.status() == LoginItemService::Status::enabled;
    // The switch starts out false, so a login item that isn't enabled agrees at the first reading.
    // Nothing moves then, and the flag can be set at once without a timer.
    if (systemStarts == m_launchAtLogin) {
        m_didInitializeLaunchAtLogin = true;
        return;
    }
    // Must come before the move, which calls launchAtLoginDidChange synchronously: without the
    // guard, a system reading would be sent back as a user's request.
    setSyncing(true);
    moveLaunchAtLogin(systemStarts);
    // The guard outlives this turn, so the change just made is still seen as
    // the page's own by everything that hears of it in this turn.
    m_syncEnd = m_timers.singleShot(std::chrono::milliseconds(0), this, [this] {
        setSyncing(false);
        m_didInitializeLaunchAtLogin = true;
    });
}

void GeneralSettingsViewModel::setLaunchAtLogin(bool enabled) {
    moveLaunchAtLogin(enabled);
}

void GeneralSettingsViewModel::moveLaunchAtLogin(bool enabled) {
    if (enabled == m_launchAtLogin)
        return;
    m_launchAtLogin = enabled;
    Q_EMIT launchAtLoginChanged();
    launchAtLoginDidChange(enabled);
}

void GeneralSettingsViewModel::launchAtLoginDidChange(bool enabled) {
    // Before the first reading, and while the page moves the switch itself,
    // a change is not the user's wish.
    if (!m_didInitializeLaunchAtLogin || m_isSyncingLaunchAtLogin)
        return;
    // Example: the user switches on, but the status still isn't enabled. The sync below then moves
    // the switch from true back to false under the guard, so this call isn't made a second time.
    m_state.loginItem().setLaunchAtLogin(enabled);
    // A refused change, or one the desktop holds back, must not leave the
    // switch claiming what will not happen at the next login.
    syncLaunchAtLogin();
}

void GeneralSettingsViewModel::setSyncing(bool syncing) {
    if (syncing == m_isSyncingLaunchAtLogin)
        return;
    m_isSyncingLaunchAtLogin = syncing;
    Q_EMIT isSyncingLaunchAtLoginChanged();
}

void GeneralSettingsViewModel::setHideTaskbarIcon(bool hidden) {
    // An unchanged value writes no setting and leaves the login item state alone.
    if (hidden == m_hideTaskbarIcon)
        return;
    m_hideTaskbarIcon = hidden;
    Q_EMIT hideTaskbarIconChanged();
    VirevidStateSettings::hideDockIcon.write(m_settings, hidden);
    m_state.loginItem().setHideDockIcon(hidden);
}

void GeneralSettingsViewModel::checkForUpdates() {
    m_updater.checkForUpdates();
}
