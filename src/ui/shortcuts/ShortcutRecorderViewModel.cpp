/*
 * Joins a recorder button to a stored binding and to the alert that shows refusals. An accepted
 * press goes through the row's write wrapper, which stores it and then announces the change; a
 * refused one ends in showConflict. Reset and clear write the binding directly, without the
 * recorder, and so make the same announcement themselves. A liveness flag shared with the alert
 * callbacks lets an answer arrive after the row is gone.
 */
#include "ui/shortcuts/ShortcutRecorderViewModel.h"

#include "core/Log.h"
#include "platform/dialogs/DialogService.h"
#include "ui/shortcuts/ShortcutRecorderTexts.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

void showShortcutConflictAlert(DialogService& dialogs, const QString& message, std::function<void()> closed) {
    AlertSpec alert;
    alert.title = ShortcutRecorderTexts::kConflictTitle.text();
    alert.message = message;
    alert.buttons = {ShortcutRecorderTexts::kOk.text()};
    // The index of the pressed button is ignored because the alert has a single one; an empty
    // `closed` is accepted.
    dialogs.showAlert(alert, [closed = std::move(closed)](int) {
        if (closed)
            closed();
    });
}

ShortcutRecorderRowModel::ShortcutRecorderRowModel(const Services& services, QString title,
                                                   std::function<std::optional<KeyboardShortcut>()> read,
                                                   std::function<void(const KeyboardShortcut&)> write,
                                                   QObject* parent)
    : QObject(parent), m_services(services), m_title(std::move(title)) {
    m_recorder = std::make_unique<ShortcutRecorderButtonModel>(ShortcutRecorderButtonModel::Services{
        services.keymap, std::move(read),
        [this, write = std::move(write)](const KeyboardShortcut& shortcut) {
            // Stored before it is announced, so that whoever reads the binding on the signal gets
            // the new value.
            write(shortcut);
            bindingChanged();
        },
        services.validate, [this](const QString& message) { showConflict(message); },
        services.setHotKeysSuspended});
}

QString ShortcutRecorderRowModel::accessibleTitle() const {
    // Trims on both sides of the colon's removal: " Toggle : " becomes "Toggle :", then "Toggle ",
    // then "Toggle". One colon at most is removed.
    QString title = m_title.trimmed();
    if (title.endsWith(u':'))
        title.chop(1);
    return title.trimmed();
}

ShortcutRecorderRowModel::~ShortcutRecorderRowModel() { *m_alive = false; }

void ShortcutRecorderRowModel::bindingChanged() {
    // The recorder's title and the row's own properties hang on different signals, so both are
    // sent.
    m_recorder->refresh();
    Q_EMIT shortcutChanged();
}

void ShortcutRecorderRowModel::showConflict(const QString& message) {
    // The message and the flag are set before the signal, as both properties notify through it.
    m_conflictMessage = message;
    m_showingConflictAlert = true;
    Q_EMIT conflictAlertChanged();
    // The copy of the shared pointer keeps the flag readable after the row's end; it must be
    // tested before any member is touched.
    showShortcutConflictAlert(m_services.dialogs, message, [this, alive = m_alive] {
        if (!*alive)
            return;
        m_showingConflictAlert = false;
        Q_EMIT conflictAlertChanged();
    });
}

// The base is initialised before m_binding, so the lambdas copy `read` and `write` while `binding`
// is still whole; the move comes last. The read wrapper turns the plain shortcut into an optional
// that always holds a value.
ShortcutRecorderViewModel::ShortcutRecorderViewModel(const Services& services, QString title, Binding binding,
                                                     QObject* parent)
    : ShortcutRecorderRowModel(
          services, std::move(title),
          [read = binding.read]() -> std::optional<KeyboardShortcut> { return read(); },
          [write = binding.write](const KeyboardShortcut& shortcut) { write(shortcut); }, parent),
      m_binding(std::move(binding)) {}

void ShortcutRecorderViewModel::resetToDefault() {
    const KeyboardShortcut fallback = KeyboardShortcut::commandZero();
    // This write does not pass through the recorder, so the owner's check has to be asked here; an
    // empty check lets the default through.
    if (services().validate) {
        if (const std::optional<QString> refusal = services().validate(fallback)) {
            logLine(u"ShortcutRecorderView: reset to "_s + fallback.displayText() + u" refused — "_s + *refusal);
            showConflict(*refusal);
            return;
        }
    }
    m_binding.write(fallback);
    bindingChanged();
}

OptionalShortcutRecorderViewModel::OptionalShortcutRecorderViewModel(const Services& services, QString title,
                                                                     Binding binding, QObject* parent)
    : ShortcutRecorderRowModel(services, std::move(title), binding.read,
                               [write = binding.write](const KeyboardShortcut& shortcut) { write(shortcut); },
                               parent),
      m_binding(std::move(binding)) {}

void OptionalShortcutRecorderViewModel::clear() {
    m_binding.write(std::nullopt);
    bindingChanged();
}

QString ShortcutRecorderViewModel::resetText() const { return ShortcutRecorderTexts::kReset.text(); }

QString OptionalShortcutRecorderViewModel::clearText() const { return ShortcutRecorderTexts::kClear.text(); }
