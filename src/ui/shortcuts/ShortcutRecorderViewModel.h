#pragma once

#include "state/KeyboardShortcut.h"
#include "ui/shortcuts/ShortcutRecorderButtonModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class DialogService;
class KeyboardKeymap;

// The "Shortcut Conflict" alert with the refusal's text and one "OK";
// `closed` runs when it is answered.
void showShortcutConflictAlert(DialogService& dialogs, const QString& message, std::function<void()> closed);

// A labelled recorder row: its title, its recorder, and the "Shortcut
// Conflict" alert that shows every refusal. The alert state lives in the
// row and goes with it.
class ShortcutRecorderRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the shortcuts page")
    Q_PROPERTY(QString title READ title CONSTANT)
    // The title as the row's controls are named with it ("Toggle Recording"
    // for "Toggle Recording:"), so that their names read "title: value".
    Q_PROPERTY(QString accessibleTitle READ accessibleTitle CONSTANT)
    Q_PROPERTY(ShortcutRecorderButtonModel* recorder READ recorder CONSTANT)
    Q_PROPERTY(bool showingConflictAlert READ showingConflictAlert NOTIFY conflictAlertChanged)
    Q_PROPERTY(QString conflictMessage READ conflictMessage NOTIFY conflictAlertChanged)
public:
    struct Services {
        const KeyboardKeymap& keymap;
        DialogService& dialogs;
        // Refuses a candidate with the message to show; may be empty.
        std::function<std::optional<QString>(const KeyboardShortcut&)> validate;
        std::function<void(bool suspended)> setHotKeysSuspended;
    };

    QString title() const { return m_title; }
    QString accessibleTitle() const;
    ShortcutRecorderButtonModel* recorder() const { return m_recorder.get(); }
    bool showingConflictAlert() const { return m_showingConflictAlert; }
    QString conflictMessage() const { return m_conflictMessage; }

Q_SIGNALS:
    void conflictAlertChanged();
    // The binding took a new value here.
    void shortcutChanged();

protected:
    ShortcutRecorderRowModel(const Services& services, QString title,
                             std::function<std::optional<KeyboardShortcut>()> read,
                             std::function<void(const KeyboardShortcut&)> write, QObject* parent);
    ~ShortcutRecorderRowModel() override;
    void showConflict(const QString& message);
    const Services& services() const { return m_services; }
    // After the row wrote the binding itself.
    void bindingChanged();

private:
    Services m_services;
    QString m_title;
    std::unique_ptr<ShortcutRecorderButtonModel> m_recorder;
    bool m_showingConflictAlert = false;
    QString m_conflictMessage;
    // Answers of alerts still open come to nothing once the row is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The row of a required shortcut (toggle recording), with Reset.
class ShortcutRecorderViewModel final : public ShortcutRecorderRowModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the shortcuts page")
    Q_PROPERTY(QString resetText READ resetText CONSTANT)
public:
    struct Binding {
        std::function<KeyboardShortcut()> read;
        std::function<void(const KeyboardShortcut&)> write;
    };
    ShortcutRecorderViewModel(const Services& services, QString title, Binding binding, QObject* parent = nullptr);

    // Command-0, unless the check refuses it: then the line, the alert and
    // the binding kept.
    Q_INVOKABLE void resetToDefault();
    QString resetText() const;

private:
    Binding m_binding;
};

// The row of an optional shortcut (copy the last transcription), with a
// remove button while one is bound.
class OptionalShortcutRecorderViewModel final : public ShortcutRecorderRowModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the shortcuts page")
    Q_PROPERTY(bool hasShortcut READ hasShortcut NOTIFY shortcutChanged)
    Q_PROPERTY(QString clearText READ clearText CONSTANT)
public:
    struct Binding {
        std::function<std::optional<KeyboardShortcut>()> read;
        std::function<void(const std::optional<KeyboardShortcut>&)> write;
    };
    OptionalShortcutRecorderViewModel(const Services& services, QString title, Binding binding,
                                      QObject* parent = nullptr);

    bool hasShortcut() const { return m_binding.read && m_binding.read().has_value(); }
    // Unbinds without a check.
    Q_INVOKABLE void clear();
    QString clearText() const;

private:
    Binding m_binding;
};
