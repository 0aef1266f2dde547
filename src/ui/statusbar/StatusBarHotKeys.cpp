/*
 * Holds at most two system-wide key grabs, one for toggling a recording and one for copying, and
 * turns their presses into calls on two callbacks. Each grab is an id with a released flag: an id
 * alone is a held key, an id with the flag set is a key that suspend gave back and resume will
 * take again. Both registrations and unregisterHotKeys go through takeId, which clears the two
 * together. m_handlerInstalled lets registration go ahead only after a server was found, and is
 * cleared once neither id is left.
 */
#include "ui/statusbar/StatusBarHotKeys.h"

#include "core/Log.h"

#include <QTimer>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The event system's "not handled" status, which the lines give where no
// display exists.
constexpr int kEventNotHandledStatus = -9874;

// The statuses the hot-key service of the original platform answers with,
// so that the lines read the same: the combination is taken (by us or
// another application), or it names no key; with no display the event
// target is missing.
int hotKeyStatusOf(GlobalHotKeys::Failure failure) {
    switch (failure) {
    case GlobalHotKeys::Failure::alreadyRegistered:
    case GlobalHotKeys::Failure::heldByAnotherClient: return -9878;
    case GlobalHotKeys::Failure::unknownKey: return -9879;
    case GlobalHotKeys::Failure::noServer: return kEventNotHandledStatus;
    }
    // Reached only by a value that none of the cases lists.
    return kEventNotHandledStatus;
}

} // namespace

StatusBarHotKeys::StatusBarHotKeys(Services services) : m_services(std::move(services)) {}

// A key that suspend has already given back is skipped, so no id is unregistered twice.
StatusBarHotKeys::~StatusBarHotKeys() {
    if (m_toggleId && !m_toggleReleased)
        m_services.hotKeys.unregisterHotKey(*m_toggleId);
    if (m_copyId && !m_copyReleased)
        m_services.hotKeys.unregisterHotKey(*m_copyId);
}

// Empties an id and returns it only if its key is still grabbed. The address of the argument
// selects the flag, so it must be one of the two members. After suspend, an id of 7 with its flag
// set gives nullopt: the caller unregisters nothing, and resume no longer takes the key back.
std::optional<GlobalHotKeys::HotKeyId> StatusBarHotKeys::takeId(std::optional<GlobalHotKeys::HotKeyId>& id) {
    bool& released = &id == &m_toggleId ? m_toggleReleased : m_copyReleased;
    const std::optional<GlobalHotKeys::HotKeyId> taken = std::exchange(id, std::nullopt);
    // A released grab has nothing left to give back.
    if (std::exchange(released, false))
        return std::nullopt;
    return taken;
}

bool StatusBarHotKeys::installHotKeyHandler() {
    // The server is not asked again while the flag stands.
    if (m_handlerInstalled)
        return true;
    if (!m_services.hotKeys.hasServer()) {
        logLine(u"StatusBarController: InstallEventHandler FAILED, OSStatus=%1 — skipping hotkey registration"_s.arg(
            kEventNotHandledStatus));
        return false;
    }
    m_handlerInstalled = true;
    return true;
}

void StatusBarHotKeys::removeHandlerIfUnused() {
    // A suspended key still has its id and so keeps the flag set.
    if (!m_toggleId && !m_copyId)
        m_handlerInstalled = false;
}

void StatusBarHotKeys::unregisterHotKeys() {
    logLine(u"StatusBarController: Unregistering global keyboard shortcuts");
    if (const std::optional<GlobalHotKeys::HotKeyId> id = takeId(m_toggleId))
        m_services.hotKeys.unregisterHotKey(*id);
    removeHandlerIfUnused();
}

void StatusBarHotKeys::registerToggleRecordingHotKey() {
    // The old grab goes first, so that the same combination does not collide with our own
    // registration.
    unregisterHotKeys();
    logLine(u"StatusBarController: Registering global keyboard shortcut");
    const KeyboardShortcut shortcut = m_services.toggleShortcut();
    if (!installHotKeyHandler())
        return;
    const GlobalHotKeys::Registration registration = m_services.hotKeys.registerHotKey(
        shortcut.keyCode, shortcut.modifierFlags, [this] { pressed(kToggleNumber); });
    if (registration.succeeded()) {
        m_toggleId = registration.id;
        // Remembered for resume, which must take back the combination that was grabbed even if the
        // setting has changed since.
        m_toggleShortcut = shortcut;
        logLine(u"StatusBarController: Global shortcut registered - "_s + shortcut.displayText() +
                u" (toggle recording)"_s);
        return;
    }
    logLine(u"StatusBarController: Global shortcut registration FAILED - "_s + shortcut.displayText() +
            u", OSStatus="_s + QString::number(hotKeyStatusOf(registration.failure)));
    // Has an effect only when the copy key holds no id either.
    removeHandlerIfUnused();
}

void StatusBarHotKeys::registerCopyLastTranscriptionHotKey() {
    // Done before the setting is read, so clearing the shortcut also gives up the key it had.
    if (const std::optional<GlobalHotKeys::HotKeyId> id = takeId(m_copyId))
        m_services.hotKeys.unregisterHotKey(*id);
    const std::optional<KeyboardShortcut> shortcut = m_services.copyShortcut();
    if (!shortcut) {
        logLine(u"StatusBarController: Copy last transcription shortcut not set — nothing registered");
        removeHandlerIfUnused();
        return;
    }
    if (!installHotKeyHandler())
        return;
    const GlobalHotKeys::Registration registration = m_services.hotKeys.registerHotKey(
        shortcut->keyCode, shortcut->modifierFlags, [this] { pressed(kCopyNumber); });
    if (registration.succeeded()) {
        m_copyId = registration.id;
        m_copyShortcut = *shortcut;
        logLine(u"StatusBarController: Global shortcut registered - "_s + shortcut->displayText() +
                u" (copy last transcription)"_s);
        return;
    }
    logLine(u"StatusBarController: Global shortcut registration FAILED - "_s + shortcut->displayText() +
            u" (copy last transcription), OSStatus="_s + QString::number(hotKeyStatusOf(registration.failure)));
    removeHandlerIfUnused();
}

void StatusBarHotKeys::setToggleRecordingHotKeyEnabled(bool enabled) {
    if (enabled)
        registerToggleRecordingHotKey();
    else
        unregisterHotKeys();
}

// m_pressContext is a member, so a press still waiting when this object is destroyed is dropped
// with it.
void StatusBarHotKeys::pressed(GlobalHotKeys::HotKeyId number) {
    // The key event is still being read: the action runs on a later turn.
    QTimer::singleShot(0, &m_pressContext, [this, number] { handleHotKey(number); });
}

void StatusBarHotKeys::handleHotKey(GlobalHotKeys::HotKeyId number) {
    // Any other number is taken as the toggle key.
    if (number == kCopyNumber) {
        if (copyLastTranscription)
            copyLastTranscription(u"shortcut"_s);
        return;
    }
    // The grant is read at each press, so a grant given meanwhile counts.
    const bool granted = m_services.hasAccessibilityPermission();
    if (toggleRecording)
        toggleRecording(granted);
}

void StatusBarHotKeys::suspend() {
    // A second call must not unregister the same ids again.
    if (std::exchange(m_suspended, true))
        return;
    if (m_toggleId) {
        m_services.hotKeys.unregisterHotKey(*m_toggleId);
        // The id stays in place to mark a key that resume has to take back.
        m_toggleReleased = true;
    }
    if (m_copyId) {
        m_services.hotKeys.unregisterHotKey(*m_copyId);
        m_copyReleased = true;
    }
}

void StatusBarHotKeys::resume() {
    if (!std::exchange(m_suspended, false))
        return;
    // Only keys that suspend released are taken again; one unregistered in the meantime had its
    // flag cleared by takeId.
    if (std::exchange(m_toggleReleased, false))
        regrab(m_toggleId, m_toggleShortcut, kToggleNumber, QString());
    if (std::exchange(m_copyReleased, false))
        regrab(m_copyId, m_copyShortcut, kCopyNumber, u" (copy last transcription)"_s);
    // A key may have been lost to another application meanwhile, which can leave both ids empty.
    removeHandlerIfUnused();
}

void StatusBarHotKeys::regrab(std::optional<GlobalHotKeys::HotKeyId>& id, const KeyboardShortcut& shortcut,
                              GlobalHotKeys::HotKeyId number, const QString& failureSuffix) {
    const GlobalHotKeys::Registration registration = m_services.hotKeys.registerHotKey(
        shortcut.keyCode, shortcut.modifierFlags, [this, number] { pressed(number); });
    // Overwritten on failure too, because the old id ended when suspend unregistered it.
    id = registration.id;
    if (registration.succeeded())
        return;
    logLine(u"StatusBarController: Global shortcut registration FAILED - "_s + shortcut.displayText() + failureSuffix +
            u", OSStatus="_s + QString::number(hotKeyStatusOf(registration.failure)));
}
