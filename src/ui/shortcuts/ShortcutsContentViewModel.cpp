/*
 * Backs the shortcuts page: it caches the page's switches, builds its recorders and dropdown, and
 * carries changes on to the settings, the shortcut manager, the key monitor and the status bar
 * controller. A switch setter updates its cached value, passes the change on and then sends
 * pageChanged. Changes made in the monitor or the manager come back through their signals, which
 * refresh the recorders, so edits from the page and from elsewhere take the same path. Work put
 * off until later captures no page member, or tests a shared liveness flag first.
 */
#include "ui/shortcuts/ShortcutsContentViewModel.h"

#include "audio/RecordingSettings.h"
#include "core/Log.h"
#include "state/KeyboardShortcutManager.h"
#include "state/VirevidStateSettings.h"
#include "state/statusbar/StatusBarControl.h"
#include "text/SpokenPunctuation.h"
#include "ui/shortcuts/ShortcutRecorderTexts.h"
#include "ui/shortcuts/ShortcutsPageTexts.h"
#include "ui/statusbar/StatusBarTexts.h"
#include "voicetyping/DelayedSteps.h"
#include "voicetyping/FnKeyMonitor.h"
#include "voicetyping/HoldToRecordSettings.h"
#include "voicetyping/VoiceTypingPasteTarget.h"
#include "voicetyping/VoiceTypingSettings.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
namespace ShortcutsTexts = ShortcutsPageTexts;

namespace {

// The key a fresh profile holds, which the trigger key's Reset returns to.
ModifierTriggerKey defaultTriggerKey() {
    // The default is stored as raw text; should it name no known key, right Control is used.
    return modifierTriggerKeyFromRaw(HoldToRecordSettings::holdToRecordTriggerKey.defaultValue)
        .value_or(ModifierTriggerKey::rightControl);
}

bool sameShortcut(const std::optional<KeyboardShortcut>& a, const std::optional<KeyboardShortcut>& b) {
    // Two unbound values are equal, a bound and an unbound one are not. `*b` is reached only when
    // `a` holds a value and both agree on having one, so neither dereference can hit an empty
    // optional.
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// After the delay, again from the stored values: a switch turned off
// meanwhile keeps the monitor off.
void resumeFnKeyDictation(SettingsStore& settings, FnKeyMonitor& monitor, const std::function<void()>& installHandlers,
                          const std::function<void()>& settingChanged) {
    // Read from the store and not from the page's cached switch, because the page may be gone by
    // the time this runs.
    if (!HoldToRecordSettings::fnKeyDictationEnabled.read(settings))
        return;
    monitor.start();
    HoldToRecordSettings::fnKeyDictationEnabled.write(settings, true);
    if (settingChanged)
        settingChanged();
    if (installHandlers)
        installHandlers();
    // Repeats the start now that the handlers are installed; if the first start took, this one
    // finds the monitor running and only logs.
    monitor.start();
}

} // namespace

CopyLastTranscriptionShortcutSection::CopyLastTranscriptionShortcutSection(KeyboardShortcutManager& shortcuts,
                                                                           std::function<void()> onChange)
    : m_shortcuts(shortcuts), m_onChange(std::move(onChange)) {}

// Both functions capture the section itself, so it has to outlive the recorder row that holds
// them.
OptionalShortcutRecorderViewModel::Binding CopyLastTranscriptionShortcutSection::copyShortcutBinding() {
    return {
        [this] { return m_shortcuts.copyLastTranscriptionShortcut(); },
        [this](const std::optional<KeyboardShortcut>& value) {
            // Storing the value already held ends here, so onChange does not register the hot key
            // again for nothing. Clearing an unbound shortcut is such a case.
            if (sameShortcut(value, m_shortcuts.copyLastTranscriptionShortcut()))
                return;
            // onChange runs only after the manager reports true for the new value; with false the
            // registered hot key is left alone.
            if (m_shortcuts.setCopyLastTranscriptionShortcut(value) && m_onChange)
                m_onChange();
        },
    };
}

std::optional<QString>
CopyLastTranscriptionShortcutSection::copyShortcutConflictMessage(const KeyboardShortcut& candidate) const {
    // The counterpart of validateToggleShortcut: each recorder is checked against the other's
    // shortcut, so one combination cannot be recorded for both actions.
    if (candidate == m_shortcuts.toggleShortcut())
        return ShortcutsTexts::kInUseInApp.text();
    return std::nullopt;
}

// The cached switches are read through m_services, which therefore has to be declared ahead of
// them in the class, since members are initialised in declaration order. Later reads of a switch
// use the cached value, not the store.
ShortcutsContentViewModel::ShortcutsContentViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_fnKeyDictationEnabled(HoldToRecordSettings::fnKeyDictationEnabled.read(m_services.settings)),
      m_keyboardShortcutsEnabled(VirevidStateSettings::keyboardShortcutsEnabled.read(m_services.settings)),
      m_preferBuiltInMic(RecordingSettings::voiceTypingPreferBuiltInMic.read(m_services.settings)),
      m_autoSubmitEnabled(VoiceTypingSettings::voiceTypingAutoSubmit.read(m_services.settings)),
      m_autoSubmitUseCommand(VoiceTypingSettings::voiceTypingAutoSubmitUseCommand.read(m_services.settings)),
      m_spokenPunctuationEnabled(VoiceTypingSettings::voiceTypingSpokenPunctuation.read(m_services.settings)),
      m_copySection(m_services.shortcuts, [this] { handleCopyLastTranscriptionShortcutChange(); }) {
    // The first field of an option is the raw text kept in the setting, the second the label
    // shown. The initial selection is given in the same raw form, so it can match an option.
    m_pasteTarget = std::make_unique<StyledDropdownViewModel>(
        std::vector<DropdownOption>{
            {rawText(VoiceTypingPasteTarget::dictationStartApp), ShortcutsTexts::kPasteTargetStartApp.text()},
            {rawText(VoiceTypingPasteTarget::frontmostApp), ShortcutsTexts::kPasteTargetFrontmostApp.text()},
        },
        rawText(readVoiceTypingPasteTarget(m_services.settings)), std::nullopt, ShortcutsTexts::kPasteTarget.text());
    // The pick is applied to the dropdown and then stored as it came; no pageChanged is needed, as
    // the dropdown model holds its own selection.
    connect(m_pasteTarget.get(), &StyledDropdownViewModel::picked, this, [this](const QString& value) {
        m_pasteTarget->setSelection(value);
        VoiceTypingSettings::voiceTypingPasteTarget.write(m_services.settings, value);
    });

    // The callbacks below capture this reference, which binds them to the monitor itself and not
    // to the local name, so they stay valid after the constructor returns.
    FnKeyMonitor& monitor = m_services.monitor;
    m_triggerKeyRecorder = std::make_unique<ModifierKeyRecorderButtonModel>(
        ModifierKeyRecorderButtonModel::Monitor{[&monitor] { return monitor.isEnabled(); },
                                                [&monitor] { monitor.start(); }, [&monitor] { monitor.stop(); }},
        monitor.triggerKey(), [&monitor](ModifierTriggerKey key) { monitor.setTriggerKey(key); });
    // A key recorded on the page goes to the monitor and returns through this signal, and so does
    // resetTriggerKey. The recorder's shown key thus follows the monitor, whoever changed it.
    connect(&monitor, &FnKeyMonitor::triggerKeyChanged, this, [this] {
        m_triggerKeyRecorder->setCurrentKey(m_services.monitor.triggerKey());
        Q_EMIT pageChanged();
    });
    connect(&monitor, &FnKeyMonitor::isEnabledChanged, this, &ShortcutsContentViewModel::pageChanged);

    // The check captures the page, which is one reason the destructor drops the recorders first.
    const ShortcutRecorderRowModel::Services toggleRow{
        m_services.keymap, m_services.dialogs,
        [this](const KeyboardShortcut& candidate) { return validateToggleShortcut(candidate); },
        m_services.setHotKeysSuspended};
    KeyboardShortcutManager& shortcuts = m_services.shortcuts;
    m_toggleRecorder = std::make_unique<ShortcutRecorderViewModel>(
        toggleRow, ShortcutsTexts::kToggleRecording.text(),
        ShortcutRecorderViewModel::Binding{[&shortcuts] { return shortcuts.toggleShortcut(); },
                                           [&shortcuts](const KeyboardShortcut& s) { shortcuts.setToggleShortcut(s); }});
    const ShortcutRecorderRowModel::Services copyRow{
        m_services.keymap, m_services.dialogs,
        [this](const KeyboardShortcut& candidate) { return m_copySection.copyShortcutConflictMessage(candidate); },
        m_services.setHotKeysSuspended};
    // The binding comes from the section, so a recorded or cleared shortcut passes its duplicate
    // test and its onChange before the row announces it.
    m_copyRecorder = std::make_unique<OptionalShortcutRecorderViewModel>(copyRow, ShortcutsTexts::kGlobalShortcut.text(),
                                                                         m_copySection.copyShortcutBinding());

    // A row refreshes its recorder only for writes it made itself; this covers changes made
    // elsewhere, such as resetToggleShortcutToDefault, which goes straight to the manager.
    connect(&shortcuts, &KeyboardShortcutManager::toggleShortcutChanged, this, [this] {
        m_toggleRecorder->recorder()->refresh();
        handleToggleShortcutChange();
        Q_EMIT pageChanged();
    });
    // Only the display follows here. The hot key is registered from the section's onChange, which
    // runs for writes made through its binding.
    connect(&shortcuts, &KeyboardShortcutManager::copyLastTranscriptionShortcutChanged, this, [this] {
        m_copyRecorder->recorder()->refresh();
        Q_EMIT pageChanged();
    });

    connect(&m_services.accessibility, &AccessibilityManager::hasAccessibilityPermissionChanged, this, [this] {
        handleAccessibilityPermissionChange(m_services.accessibility.hasAccessibilityPermission());
        Q_EMIT pageChanged();
    });
    // The cast yields null when there is no application object or it is a plain QCoreApplication;
    // the page then does without the retry on activation.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                handleAppDidBecomeActive();
        });
    }
}

// The flag is cleared before anything is torn down, so a conflict alert answered later returns
// before it touches the page.
ShortcutsContentViewModel::~ShortcutsContentViewModel() {
    *m_alive = false;
    // The recorders go before the services they were handed.
    m_copyRecorder.reset();
    m_toggleRecorder.reset();
    m_triggerKeyRecorder.reset();
}

// --- Bound settings --------------------------------------------------------------------

void ShortcutsContentViewModel::setFnKeyDictationEnabled(bool enabled) {
    // An unchanged value ends here, so a control that writes back what it was just shown neither
    // restarts the monitor nor sends another signal.
    if (enabled == m_fnKeyDictationEnabled)
        return;
    // Cached before the handler runs: starting or stopping the monitor can send pageChanged from
    // within it, and the page must then already read the new state.
    m_fnKeyDictationEnabled = enabled;
    handleFnKeyDictationChange(enabled);
    Q_EMIT pageChanged();
}

void ShortcutsContentViewModel::setKeyboardShortcutsEnabled(bool enabled) {
    if (enabled == m_keyboardShortcutsEnabled)
        return;
    // Unlike the plain switches below, this one writes no setting itself; the handler passes the
    // value to the setKeyboardShortcutsEnabled service.
    m_keyboardShortcutsEnabled = enabled;
    handleKeyboardShortcutsEnabledChange(enabled);
    Q_EMIT pageChanged();
}

void ShortcutsContentViewModel::setPreferBuiltInMic(bool prefer) {
    if (prefer == m_preferBuiltInMic)
        return;
    // A plain switch: cache, store, signal. The three setters after it keep the same order, so a
    // reader woken by pageChanged finds the cache and the store in agreement.
    m_preferBuiltInMic = prefer;
    RecordingSettings::voiceTypingPreferBuiltInMic.write(m_services.settings, prefer);
    Q_EMIT pageChanged();
}

void ShortcutsContentViewModel::setAutoSubmitEnabled(bool enabled) {
    if (enabled == m_autoSubmitEnabled)
        return;
    m_autoSubmitEnabled = enabled;
    VoiceTypingSettings::voiceTypingAutoSubmit.write(m_services.settings, enabled);
    Q_EMIT pageChanged();
}

void ShortcutsContentViewModel::setAutoSubmitUseCommand(bool useCommand) {
    if (useCommand == m_autoSubmitUseCommand)
        return;
    m_autoSubmitUseCommand = useCommand;
    VoiceTypingSettings::voiceTypingAutoSubmitUseCommand.write(m_services.settings, useCommand);
    Q_EMIT pageChanged();
}

void ShortcutsContentViewModel::setSpokenPunctuationEnabled(bool enabled) {
    if (enabled == m_spokenPunctuationEnabled)
        return;
    m_spokenPunctuationEnabled = enabled;
    VoiceTypingSettings::voiceTypingSpokenPunctuation.write(m_services.settings, enabled);
    Q_EMIT pageChanged();
}

// --- Derived values ----------------------------------------------------------------------

bool ShortcutsContentViewModel::hasAccessibilityPermission() const {
    // Asked afresh on each call and not cached, so the handlers below act on the manager's present
    // answer.
    return m_services.accessibility.hasAccessibilityPermission();
}

QString ShortcutsContentViewModel::holdKeyText() const {
    return ShortcutsTexts::kHoldKeyToRecord.text().arg(modifierTriggerKeyName(m_services.monitor.triggerKey()));
}

bool ShortcutsContentViewModel::showsTriggerKeyReset() const {
    // Compares with the same function resetTriggerKey uses, so the button goes away once the reset
    // has taken effect.
    return m_services.monitor.triggerKey() != defaultTriggerKey();
}

QString ShortcutsContentViewModel::fnSummaryShortcut() const {
    return modifierTriggerKeyName(m_services.monitor.triggerKey());
}

QString ShortcutsContentViewModel::globalSummaryShortcut() const {
    // While the switch is off the dash stands in, although the manager still holds a toggle
    // shortcut.
    if (!m_keyboardShortcutsEnabled)
        return QString::fromUtf8(ShortcutsTexts::kEmDash);
    return m_services.shortcuts.toggleShortcut().displayText();
}

QString ShortcutsContentViewModel::copySummaryShortcut() const {
    // This summary depends only on whether a shortcut is bound; the global switch that blanks the
    // toggle summary has no part in it.
    const std::optional<KeyboardShortcut>& shortcut = m_services.shortcuts.copyLastTranscriptionShortcut();
    return shortcut ? shortcut->displayText() : QString::fromUtf8(ShortcutsTexts::kEmDash);
}

bool ShortcutsContentViewModel::copySummaryEnabled() const {
    return m_services.shortcuts.copyLastTranscriptionShortcut().has_value();
}

QString ShortcutsContentViewModel::spokenPunctuationDescription() const {
    // In their fixed order: comma, full stop, new line, line break, new
    // paragraph, quote; the description names four of them.
    const QList<SpokenPunctuationMapping> mappings =
        SpokenPunctuation::defaultMappings(SpokenPunctuation::interfaceLanguageCode());
    // A list shorter than expected gives an empty word instead of an access past its end.
    const auto word = [&mappings](qsizetype index) {
        return index < mappings.size() ? mappings[index].spokenForm : QString();
    };
    // Index 3, the line break, is skipped, so the words are comma, full stop, new line and new
    // paragraph. The four-argument arg() replaces all places in one pass, so a "%1" inside a
    // spoken form would not be filled in again.
    return ShortcutsTexts::kSpokenPunctuationDescription.text().arg(word(0), word(1), word(2), word(4));
}

QVariantMap ShortcutsContentViewModel::texts() const {
    // The map is built anew on each call. Its keys are a contract with whoever looks the texts up:
    // renaming one here means renaming it there too, as a lookup of an absent key gives an invalid
    // QVariant and no build error.
    return {
        {u"fnSection"_s, ShortcutsTexts::kFnSection.text()},
        {u"enableFn"_s, ShortcutsTexts::kEnableFn.text()},
        {u"privacyNote"_s, ShortcutsTexts::kPrivacyNote.text()},
        {u"triggerKeyLabel"_s, ShortcutsTexts::kTriggerKeyLabel.text()},
        {u"triggerKeyHelp"_s, ShortcutsTexts::kTriggerKeyHelp.text()},
        {u"reset"_s, ShortcutsTexts::kReset.text()},
        {u"preferBuiltInMic"_s, ShortcutsTexts::kPreferBuiltInMic.text()},
        {u"preferBuiltInMicDescription"_s, ShortcutsTexts::kPreferBuiltInMicDescription.text()},
        {u"pasteTarget"_s, ShortcutsTexts::kPasteTarget.text()},
        {u"pasteTargetDescription"_s, ShortcutsTexts::kPasteTargetDescription.text()},
        {u"spokenPunctuation"_s, ShortcutsTexts::kSpokenPunctuation.text()},
        {u"autoSubmit"_s, ShortcutsTexts::kAutoSubmit.text()},
        {u"autoSubmitDescription"_s, ShortcutsTexts::kAutoSubmitDescription.text()},
        {u"autoSubmitKey"_s, ShortcutsTexts::kAutoSubmitKey.text()},
        {u"returnSegment"_s, ShortcutsTexts::kReturnSegment.text()},
        {u"commandReturnSegment"_s, ShortcutsTexts::kCommandReturnSegment.text()},
        {u"globalSection"_s, ShortcutsTexts::kGlobalSection.text()},
        {u"enableGlobal"_s, ShortcutsTexts::kEnableGlobal.text()},
        {u"globalDescription"_s, ShortcutsTexts::kGlobalDescription.text()},
        {u"recorderHelp"_s, ShortcutRecorderTexts::kHelp.text()},
        {u"toggleHint"_s, ShortcutsTexts::kToggleHint.text()},
        {u"resetToDefault"_s, ShortcutsTexts::kResetToDefault.text()},
        {u"summarySection"_s, ShortcutsTexts::kSummarySection.text()},
        {u"holdRelease"_s, ShortcutsTexts::kHoldRelease.text()},
        {u"globalShortcut"_s, ShortcutsTexts::kGlobalShortcut.text()},
        {u"pressPress"_s, ShortcutsTexts::kPressPress.text()},
        {u"copyLastTranscription"_s, StatusBarTexts::kCopyGeneric.text()},
        {u"copyLastTranscriptionHelp"_s, ShortcutsTexts::kCopyLastTranscriptionHelp.text()},
        {u"copy"_s, ShortcutsTexts::kCopy.text()},
        {u"accessibilityRequired"_s, ShortcutsTexts::kAccessibilityRequired.text()},
        {u"accessibilityDescription"_s, ShortcutsTexts::kAccessibilityDescription.text()},
        {u"openSettings"_s, ShortcutsTexts::kOpenSettings.text()},
    };
}

// --- Operations ----------------------------------------------------------------------------

void ShortcutsContentViewModel::handleFnKeyDictationChange(bool enabled) {
    FnKeyMonitor& monitor = m_services.monitor;
    if (enabled) {
        // The setting is stored before the callback, so that whoever reads it from there sees
        // true; the handlers are installed before the start, so they are in place when the monitor
        // begins.
        HoldToRecordSettings::fnKeyDictationEnabled.write(m_services.settings, true);
        if (m_services.fnKeyDictationSettingChanged)
            m_services.fnKeyDictationSettingChanged();
        if (m_services.installFnKeyHandlers)
            m_services.installFnKeyHandlers();
        monitor.start();
        // A start of a running monitor only logs.
        if (hasAccessibilityPermission())
            monitor.start();
        return;
    }
    // Turning off goes the other way: the monitor stops first, then the setting is stored and
    // announced. The installed handlers are left as they are.
    monitor.stop();
    HoldToRecordSettings::fnKeyDictationEnabled.write(m_services.settings, false);
    if (m_services.fnKeyDictationSettingChanged)
        m_services.fnKeyDictationSettingChanged();
}

void ShortcutsContentViewModel::handleKeyboardShortcutsEnabledChange(bool enabled) {
    // The service goes first, so its own registration comes before the queued one. With `enabled`
    // false nothing is queued, and switching off is left to the service.
    if (m_services.setKeyboardShortcutsEnabled)
        m_services.setKeyboardShortcutsEnabled(enabled);
    // The state's own registration and this one both replace what was
    // there, so the key ends up registered once.
    if (enabled)
        queueToggleHotKeyRegistration();
}

std::optional<QString> ShortcutsContentViewModel::validateToggleShortcut(const KeyboardShortcut& candidate) const {
    // Only the copy shortcut is compared, so recording the present toggle shortcut again is
    // accepted. An unbound copy shortcut refuses nothing.
    const std::optional<KeyboardShortcut>& copy = m_services.shortcuts.copyLastTranscriptionShortcut();
    if (copy && *copy == candidate)
        return ShortcutsTexts::kInUseInApp.text();
    return std::nullopt;
}

// The recorder and both resets store through the manager themselves, so
// what is left on a change is the hot key, and only while the recorder is
// on the page.
void ShortcutsContentViewModel::handleToggleShortcutChange() {
    // With the switch off the new shortcut is merely stored; turning the switch on later queues
    // the registration.
    if (m_keyboardShortcutsEnabled)
        queueToggleHotKeyRegistration();
}

void ShortcutsContentViewModel::resetToggleShortcutToDefault() {
    // This reset asks the manager directly, not the row's validate function; a false result is
    // shown as a combination already in use in the app.
    if (!m_services.shortcuts.resetToggleShortcut()) {
        // Set and announced before the alert opens, and taken back when it is answered, so the
        // page can tell for how long the conflict is on show.
        m_showResetConflictAlert = true;
        Q_EMIT pageChanged();
        showShortcutConflictAlert(m_services.dialogs, ShortcutsTexts::kInUseInApp.text(), [this, alive = m_alive] {
            if (!*alive)
                return;
            m_showResetConflictAlert = false;
            Q_EMIT pageChanged();
        });
        return;
    }
    queueToggleHotKeyRegistration();
}

void ShortcutsContentViewModel::handleCopyLastTranscriptionShortcutChange() {
    // The getter is called at the time of use, not kept from construction, and both a missing
    // getter and a null controller are accepted: the new shortcut then stays stored without a
    // registration from here.
    if (StatusBarControl* controller = m_services.statusBarController ? m_services.statusBarController() : nullptr)
        controller->registerCopyLastTranscriptionHotKey();
}

// Puts the registration off to a later turn of the event loop, so it runs after the setter or
// signal handler that asked for it has returned. The lambda captures the controller and not the
// page, so closing the page does not cancel it. Qt drops the call if taskContext is destroyed
// first.
void ShortcutsContentViewModel::queueToggleHotKeyRegistration() {
    StatusBarControl* controller = m_services.statusBarController ? m_services.statusBarController() : nullptr;
    if (!controller)
        return;
    // The controller lives as long as the state, the task's context.
    QMetaObject::invokeMethod(
        &m_services.taskContext, [controller] { controller->setToggleRecordingHotKeyEnabled(true); },
        Qt::QueuedConnection);
}

void ShortcutsContentViewModel::resetTriggerKey() {
    // Neither the recorder nor pageChanged is touched here; both follow from the monitor's
    // triggerKeyChanged.
    m_services.monitor.setTriggerKey(defaultTriggerKey());
}

void ShortcutsContentViewModel::openAccessibilitySettings() {
    // The stored permission is reset only when the check fails, so one already granted is not
    // thrown away; the request follows in both cases.
    if (!m_services.accessibility.checkAccessibilityPermission())
        resetPrivacyPermission(u"Accessibility"_s, m_services.bundle);
    requestAccessibilityPermission(m_services.trust);
}

void ShortcutsContentViewModel::handleAppDidBecomeActive() {
    // Activation happens often, so this goes on only when the switch is on, the permission is
    // there and the monitor is not running. It catches a permission granted while another
    // application was in front.
    if (!m_fnKeyDictationEnabled || !hasAccessibilityPermission() || m_services.monitor.isEnabled())
        return;
    logLine(u"ShortcutsContentView: App became active, retrying FnKeyMonitor start"_s);
    scheduleFnKeyDictationResume(500ms);
}

void ShortcutsContentViewModel::handleAccessibilityPermissionChange(bool granted) {
    // A withdrawn permission is ignored here: this path only starts the monitor, and the signal's
    // handler still refreshes the page.
    if (!granted || !m_fnKeyDictationEnabled || m_services.monitor.isEnabled())
        return;
    logLine(u"ShortcutsContentView: Permission granted, starting FnKeyMonitor"_s);
    scheduleFnKeyDictationResume(300ms);
}

// Both retry paths meet here, with 500 ms after activation and 300 ms after a grant. If both fire,
// two steps are queued; the second repeats the start, which only logs on a running monitor.
void ShortcutsContentViewModel::scheduleFnKeyDictationResume(std::chrono::milliseconds delay) {
    // The step holds only what outlives the page.
    m_services.delayedSteps.after(delay, [&settings = m_services.settings, &monitor = m_services.monitor,
                                          install = m_services.installFnKeyHandlers,
                                          changed = m_services.fnKeyDictationSettingChanged] {
        // The conditions tested before the delay are not carried over: the stored switch is read
        // again at this point, so turning dictation off within the 300 or 500 ms makes the step do
        // nothing.
        resumeFnKeyDictation(settings, monitor, install, changed);
    });
}
