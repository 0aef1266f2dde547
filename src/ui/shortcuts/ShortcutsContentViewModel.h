#pragma once

// Complete for the meta-object, which returns these types to QML.
#include "ui/shortcuts/ModifierKeyRecorderButtonModel.h"
#include "ui/shortcuts/ShortcutRecorderViewModel.h"
#include "ui/sidebar/StyledDropdownViewModel.h"
#include "voicetyping/AccessibilityManager.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AccessibilityTrust;
class DelayedSteps;
class DialogService;
class FnKeyMonitor;
class KeyboardKeymap;
class KeyboardShortcutManager;
class SettingsStore;
class StatusBarControl;

// The section in which the user records, changes or removes the optional
// copy-last-transcription shortcut: the recorder row over the shortcut
// store, which refuses the toggle shortcut and runs `onChange` after each
// stored change. GUI thread.
class CopyLastTranscriptionShortcutSection {
public:
    CopyLastTranscriptionShortcutSection(KeyboardShortcutManager& shortcuts, std::function<void()> onChange);

    // The binding the recorder reads and writes.
    OptionalShortcutRecorderViewModel::Binding copyShortcutBinding();
    // The recorder's check: the toggle shortcut is refused with its text.
    std::optional<QString> copyShortcutConflictMessage(const KeyboardShortcut& candidate) const;

private:
    KeyboardShortcutManager& m_shortcuts;
    std::function<void()> m_onChange;
};

// The shortcuts page: hold-to-record dictation with its trigger key and
// voice-typing options, the global toggle-recording shortcut, the copy
// shortcut and a summary of the three. Its settings are the stored values,
// read when the page is made and written as each control changes; a change
// drives the key monitor, the Accessibility grant and the status bar's hot
// keys. Made anew on each visit. GUI thread.
class ShortcutsContentViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the shortcuts page factory")
    Q_PROPERTY(bool fnKeyDictationEnabled READ fnKeyDictationEnabled WRITE setFnKeyDictationEnabled NOTIFY
                   pageChanged)
    Q_PROPERTY(bool keyboardShortcutsEnabled READ keyboardShortcutsEnabled WRITE setKeyboardShortcutsEnabled NOTIFY
                   pageChanged)
    Q_PROPERTY(bool preferBuiltInMic READ preferBuiltInMic WRITE setPreferBuiltInMic NOTIFY pageChanged)
    Q_PROPERTY(bool autoSubmitEnabled READ autoSubmitEnabled WRITE setAutoSubmitEnabled NOTIFY pageChanged)
    Q_PROPERTY(bool autoSubmitUseCommand READ autoSubmitUseCommand WRITE setAutoSubmitUseCommand NOTIFY pageChanged)
    Q_PROPERTY(bool spokenPunctuationEnabled READ spokenPunctuationEnabled WRITE setSpokenPunctuationEnabled NOTIFY
                   pageChanged)
    Q_PROPERTY(StyledDropdownViewModel* pasteTarget READ pasteTarget CONSTANT)
    Q_PROPERTY(bool hasAccessibilityPermission READ hasAccessibilityPermission NOTIFY pageChanged)
    Q_PROPERTY(bool showsPermissionWarning READ showsPermissionWarning NOTIFY pageChanged)
    Q_PROPERTY(QString holdKeyText READ holdKeyText NOTIFY pageChanged)
    Q_PROPERTY(bool showsTriggerKeyReset READ showsTriggerKeyReset NOTIFY pageChanged)
    Q_PROPERTY(ModifierKeyRecorderButtonModel* triggerKeyRecorder READ triggerKeyRecorder CONSTANT)
    Q_PROPERTY(ShortcutRecorderViewModel* toggleRecorder READ toggleRecorder CONSTANT)
    Q_PROPERTY(OptionalShortcutRecorderViewModel* copyRecorder READ copyRecorder CONSTANT)
    Q_PROPERTY(QString fnSummaryShortcut READ fnSummaryShortcut NOTIFY pageChanged)
    Q_PROPERTY(bool fnSummaryEnabled READ fnSummaryEnabled NOTIFY pageChanged)
    Q_PROPERTY(QString globalSummaryShortcut READ globalSummaryShortcut NOTIFY pageChanged)
    Q_PROPERTY(QString copySummaryShortcut READ copySummaryShortcut NOTIFY pageChanged)
    Q_PROPERTY(bool copySummaryEnabled READ copySummaryEnabled NOTIFY pageChanged)
    Q_PROPERTY(bool showResetConflictAlert READ showResetConflictAlert NOTIFY pageChanged)
    Q_PROPERTY(QString spokenPunctuationDescription READ spokenPunctuationDescription CONSTANT)
    // The fixed texts by name ("enableFn", "globalDescription", …).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    struct Services {
        SettingsStore& settings;
        KeyboardShortcutManager& shortcuts;
        FnKeyMonitor& monitor;
        AccessibilityManager& accessibility;
        AccessibilityTrust& trust;
        ApplicationBundleInfo bundle;
        DialogService& dialogs;
        const KeyboardKeymap& keymap;
        // Outlive the page: a queued hot-key registration runs after the
        // handler that queued it, and a delayed monitor start after the page
        // may have gone.
        QObject& taskContext;
        DelayedSteps& delayedSteps;
        // The state's status-bar controller; none until the start-up made it.
        std::function<StatusBarControl*()> statusBarController;
        // The state's switch: publishes, stores and re-registers the key.
        std::function<void(bool)> setKeyboardShortcutsEnabled;
        std::function<void()> installFnKeyHandlers;
        // A listening recorder sets the global grabs aside.
        std::function<void(bool suspended)> setHotKeysSuspended;
        // "fnKeyDictationEnabled" was written, for the views that read it.
        std::function<void()> fnKeyDictationSettingChanged;
    };

    explicit ShortcutsContentViewModel(Services services, QObject* parent = nullptr);
    ~ShortcutsContentViewModel() override;

    bool fnKeyDictationEnabled() const { return m_fnKeyDictationEnabled; }
    void setFnKeyDictationEnabled(bool enabled);
    bool keyboardShortcutsEnabled() const { return m_keyboardShortcutsEnabled; }
    void setKeyboardShortcutsEnabled(bool enabled);
    bool preferBuiltInMic() const { return m_preferBuiltInMic; }
    void setPreferBuiltInMic(bool prefer);
    bool autoSubmitEnabled() const { return m_autoSubmitEnabled; }
    void setAutoSubmitEnabled(bool enabled);
    bool autoSubmitUseCommand() const { return m_autoSubmitUseCommand; }
    void setAutoSubmitUseCommand(bool useCommand);
    bool spokenPunctuationEnabled() const { return m_spokenPunctuationEnabled; }
    void setSpokenPunctuationEnabled(bool enabled);
    StyledDropdownViewModel* pasteTarget() const { return m_pasteTarget.get(); }

    bool hasAccessibilityPermission() const;
    bool showsPermissionWarning() const { return m_fnKeyDictationEnabled && !hasAccessibilityPermission(); }
    QString holdKeyText() const;
    bool showsTriggerKeyReset() const;
    ModifierKeyRecorderButtonModel* triggerKeyRecorder() const { return m_triggerKeyRecorder.get(); }
    ShortcutRecorderViewModel* toggleRecorder() const { return m_toggleRecorder.get(); }
    OptionalShortcutRecorderViewModel* copyRecorder() const { return m_copyRecorder.get(); }

    QString fnSummaryShortcut() const;
    bool fnSummaryEnabled() const { return m_fnKeyDictationEnabled && hasAccessibilityPermission(); }
    QString globalSummaryShortcut() const;
    QString copySummaryShortcut() const;
    bool copySummaryEnabled() const;
    bool showResetConflictAlert() const { return m_showResetConflictAlert; }
    QString spokenPunctuationDescription() const;
    QVariantMap texts() const;

    // The trigger key's Reset: back to the key a fresh profile holds.
    Q_INVOKABLE void resetTriggerKey();
    Q_INVOKABLE void resetToggleShortcutToDefault();
    Q_INVOKABLE void openAccessibilitySettings();
    std::optional<QString> validateToggleShortcut(const KeyboardShortcut& candidate) const;

    // The application became active while the page is shown.
    void handleAppDidBecomeActive();
    void handleAccessibilityPermissionChange(bool granted);

Q_SIGNALS:
    void pageChanged();

private:
    void handleFnKeyDictationChange(bool enabled);
    void handleKeyboardShortcutsEnabledChange(bool enabled);
    void handleToggleShortcutChange();
    void handleCopyLastTranscriptionShortcutChange();
    void queueToggleHotKeyRegistration();
    void scheduleFnKeyDictationResume(std::chrono::milliseconds delay);

    Services m_services;
    bool m_fnKeyDictationEnabled;
    bool m_keyboardShortcutsEnabled;
    bool m_preferBuiltInMic;
    bool m_autoSubmitEnabled;
    bool m_autoSubmitUseCommand;
    bool m_spokenPunctuationEnabled;
    bool m_showResetConflictAlert = false;
    std::unique_ptr<StyledDropdownViewModel> m_pasteTarget;
    std::unique_ptr<ModifierKeyRecorderButtonModel> m_triggerKeyRecorder;
    std::unique_ptr<ShortcutRecorderViewModel> m_toggleRecorder;
    CopyLastTranscriptionShortcutSection m_copySection;
    std::unique_ptr<OptionalShortcutRecorderViewModel> m_copyRecorder;
    // Answers of an alert still open come to nothing once the page is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
