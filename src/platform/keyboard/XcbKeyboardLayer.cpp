// The X11 keyboard: XInput2's raw key events for listen-only taps, and XTest
// posts that type any character through a spare keycode remapped for it. It
// stays one file: both halves share one xcb connection, its keyboard mapping
// and the spare keys' restore, all in the Impl that keeps xcb out of headers.
#include "platform/keyboard/XcbKeyboardLayer.h"

#include "core/Log.h"
#include "platform/keyboard/HeldModifierKeys.h"
#include "platform/keyboard/OwnKeyPostLedger.h"
#include "platform/xcb/XcbReply.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kKeyboardLayerTag = u"KeyboardLayer";
// How often a post puts the user's held keys as they are after its stroke
// (down again, up again when they let go meanwhile): a user who lets go and
// presses again within it is followed twice.
constexpr int kHeldKeyPasses = 3;

namespace Keysym {
constexpr xcb_keysym_t none = 0;
constexpr xcb_keysym_t backSpace = 0xff08;
constexpr xcb_keysym_t tab = 0xff09;
constexpr xcb_keysym_t returnKey = 0xff0d;
constexpr xcb_keysym_t insert = 0xff63;
constexpr xcb_keysym_t shiftL = 0xffe1;
constexpr xcb_keysym_t shiftR = 0xffe2;
constexpr xcb_keysym_t controlL = 0xffe3;
constexpr xcb_keysym_t controlR = 0xffe4;
constexpr xcb_keysym_t capsLock = 0xffe5;
constexpr xcb_keysym_t altL = 0xffe9;
constexpr xcb_keysym_t altR = 0xffea;
constexpr xcb_keysym_t superL = 0xffeb;
constexpr xcb_keysym_t superR = 0xffec;
constexpr xcb_keysym_t v = 0x0076;
} // namespace Keysym

std::optional<xcb_keysym_t> keysymOfVirtualKey(quint16 virtualKeyCode) {
    switch (virtualKeyCode) {
    case VirtualKeyCode::v: return Keysym::v;
    case VirtualKeyCode::returnKey: return Keysym::returnKey;
    case VirtualKeyCode::deleteKey: return Keysym::backSpace;
    case VirtualKeyCode::rightCommand: return Keysym::superR;
    case VirtualKeyCode::leftCommand: return Keysym::superL;
    case VirtualKeyCode::leftShift: return Keysym::shiftL;
    case VirtualKeyCode::capsLock: return Keysym::capsLock;
    case VirtualKeyCode::leftOption: return Keysym::altL;
    case VirtualKeyCode::leftControl: return Keysym::controlL;
    case VirtualKeyCode::rightShift: return Keysym::shiftR;
    case VirtualKeyCode::rightOption: return Keysym::altR;
    case VirtualKeyCode::rightControl: return Keysym::controlR;
    default: return std::nullopt;
    }
}

// The keysym that types one code point: Latin-1 has its own, every other
// code point its keysym in the Unicode range.
xcb_keysym_t keysymOfCodePoint(char32_t codePoint) {
    if ((codePoint >= 0x20 && codePoint <= 0x7e) || (codePoint >= 0xa0 && codePoint <= 0xff))
        return codePoint;
    return 0x01000000 + codePoint;
}

struct KeyAction {
    xcb_keycode_t keyCode;
    bool pressed;
};

constexpr quint8 kCapsLockKeyCode = 66;

// How long typed characters keep their keys after the last one was typed.
// A client re-reads the whole keyboard mapping when it handles the change
// notice, which may be after later changes were made: a key restored (or
// given another character) right after its press would type nothing, or
// the wrong character, in a client that is a moment behind.
constexpr auto kSpareKeyRestoreDelay = std::chrono::seconds(10);

} // namespace

struct XcbKeyboardLayer::Impl {
    class ListenOnlyTap;

    explicit Impl(std::optional<QString> display) : displayName(std::move(display)) {
        restoreTimer.setSingleShot(true);
        restoreTimer.setInterval(kSpareKeyRestoreDelay);
        QObject::connect(&restoreTimer, &QTimer::timeout, &context, [this] { restoreSpareKeys(); });
    }
    ~Impl() {
        notifier.reset();
        if (connected()) {
            restoreSpareKeys();
            xcb_flush(connection);
        }
        closeConnection();
    }

    bool connected() const { return connection && !xcb_connection_has_error(connection); }
    bool ensureConnected();
    void closeConnection();
    void connectionLost();
    bool roundTrip();
    void readEvents();
    void scheduleRead();
    void handleRawKey(const xcb_input_raw_key_press_event_t& event);
    quint16 keyboardState();
    bool capsLockOn();
    // A key that types a keysym, with Shift or without.
    struct TypingKey {
        xcb_keycode_t keyCode;
        bool shifted;
    };
    std::optional<TypingKey> realKeyTyping(xcb_keysym_t keysym);
    bool isSpareKey(xcb_keycode_t keyCode) const;
    void scheduleDelivery();
    void deliverPending();

    bool ensureMapping();
    xcb_keysym_t* keysymsOf(xcb_keycode_t keyCode);
    std::optional<xcb_keycode_t> keyOfKeysym(xcb_keysym_t keysym);
    std::optional<TypingKey> spareKeyFor(xcb_keysym_t keysym, bool shiftAllowed);
    void mapSpareKey(xcb_keycode_t keyCode);
    void setMapping(xcb_keycode_t keyCode, xcb_keysym_t lower, xcb_keysym_t upper);
    void restoreSpareKeys();
    void mappingChanged(const xcb_mapping_notify_event_t& event);

    void fakeKey(xcb_keycode_t keyCode, bool pressed);
    bool post(const std::vector<KeyAction>& stroke, bool lockFree = false);
    bool postStroke(xcb_keysym_t keysym, quint64 flags);

    std::optional<QString> displayName;
    xcb_connection_t* connection = nullptr;
    // Counts connections, so that a tap knows whether it is served by the
    // present one.
    quint64 generation = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
    quint8 xinputOpcode = 0;
    bool hasXInput22 = false;
    bool hasXTest = false;
    bool connectFailureLogged = false;
    std::unique_ptr<QSocketNotifier> notifier;

    HeldModifierKeys held;
    OwnKeyPostLedger ledger;
    std::vector<KeyTapEvent> pending;
    bool deliveryScheduled = false;
    bool readScheduled = false;
    int postDepth = 0;
    std::vector<ListenOnlyTap*> taps;

    // The server's keyboard mapping as last read, with our own changes.
    bool mappingStale = true;
    xcb_keycode_t minKeyCode = 0;
    xcb_keycode_t maxKeyCode = 0;
    quint8 keysymsPerKeyCode = 0;
    std::vector<xcb_keysym_t> keysyms;
    // Levels of keys without keysyms that we gave a character, least
    // recently used first. Each key carries two, the upper typed with Shift.
    struct SpareSlot {
        xcb_keycode_t keyCode;
        bool upper;
        xcb_keysym_t keysym;
    };
    std::vector<SpareSlot> spareSlots;
    const SpareSlot* spareSlot(xcb_keycode_t keyCode, bool upper) const;
    // Our mapping changes whose notices have not come back yet.
    std::vector<xcb_keycode_t> ownMappingChanges;
    QTimer restoreTimer;

    // Receiver of the timers and of the delivery queued from a post.
    QObject context;
};

class XcbKeyboardLayer::Impl::ListenOnlyTap final : public KeyEventTap::Tap {
public:
    ListenOnlyTap(const std::shared_ptr<Impl>& layer, Handlers handlers)
        : m_layer(layer), m_handlers(std::move(handlers)), m_generation(layer->generation) {
        layer->taps.push_back(this);
    }
    ~ListenOnlyTap() override {
        if (const std::shared_ptr<Impl> layer = m_layer.lock())
            std::erase(layer->taps, this);
    }

    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isValid() const override {
        const std::shared_ptr<Impl> layer = m_layer.lock();
        return !m_invalidated && layer && layer->connected() && layer->generation == m_generation;
    }
    void invalidate() override { m_invalidated = true; }

    bool delivers() const { return m_enabled && isValid(); }
    quint64 generation() const { return m_generation; }
    const Handlers& handlers() const { return m_handlers; }
    void disable() { m_enabled = false; }

private:
    std::weak_ptr<Impl> m_layer;
    Handlers m_handlers;
    quint64 m_generation;
    bool m_enabled = true;
    bool m_invalidated = false;
};

bool XcbKeyboardLayer::Impl::ensureConnected() {
    if (connected())
        return true;
    if (connection)
        connectionLost();
    if (!displayName)
        return false;
    const QByteArray display = QFile::encodeName(*displayName);
    int screenNumber = 0;
    connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
        if (!connectFailureLogged)
            logLine(kKeyboardLayerTag, u"cannot connect to the X server; keys are neither watched nor posted"_s);
        connectFailureLogged = true;
        return false;
    }
    connectFailureLogged = false;
    ++generation;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    root = screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
    minKeyCode = xcb_get_setup(connection)->min_keycode;
    maxKeyCode = xcb_get_setup(connection)->max_keycode;
    mappingStale = true;
    spareSlots.clear();
    ownMappingChanges.clear();

    hasXInput22 = false;
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection, &xcb_input_id);
    if (xinput && xinput->present && root != XCB_WINDOW_NONE) {
        xinputOpcode = xinput->major_opcode;
        const XcbReply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
        hasXInput22 = version && (version->major_version > 2 ||
                                  (version->major_version == 2 && version->minor_version >= 2));
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    hasXTest = xtest && xtest->present;
    if (!hasXInput22 || !hasXTest)
        logLine(kKeyboardLayerTag, u"the X server offers xinput22=%1 xtest=%2; keys are not watched or posted"_s
                                       .arg(boolText(hasXInput22), boolText(hasXTest)));

    if (hasXInput22) {
        // Raw events of the master keyboards: each key once, whichever
        // keyboard (or poster) it came from. Raw events are reported to
        // every client that selects them and are never grabbed or consumed.
        struct {
            xcb_input_event_mask_t head;
            quint32 mask;
        } selection {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                     XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        xcb_input_xi_select_events(connection, root, 1, &selection.head);
        // Modifiers already down when we start are held all the same; of
        // the other keys down nothing is kept.
        const XcbReply<xcb_query_keymap_reply_t> keymap(
            xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr));
        std::vector<quint8> modifiersDown;
        for (int key = 8; keymap && key < 256; ++key) {
            if (HeldModifierKeys::isModifierKey(static_cast<quint8>(key)) && (keymap->keys[key / 8] & (1 << (key % 8))))
                modifiersDown.push_back(static_cast<quint8>(key));
        }
        held.reset(modifiersDown);
    }
    notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &context, [this] { readEvents(); });
    xcb_flush(connection);
    readEvents();
    return connected();
}

void XcbKeyboardLayer::Impl::closeConnection() {
    restoreTimer.stop();
    // Never deleted in its own signal: the connection can end while its
    // notice is handled.
    if (notifier) {
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
    if (connection)
        xcb_disconnect(connection);
    connection = nullptr;
    held.reset({});
    ledger = {};
    spareSlots.clear();
    ownMappingChanges.clear();
}

void XcbKeyboardLayer::Impl::connectionLost() {
    logLine(kKeyboardLayerTag, u"the connection to the X server ended; keys are no longer watched or posted"_s);
    const quint64 lost = generation;
    closeConnection();
    // A key held when the connection ended may never be seen going up: the
    // tap reports itself disabled so that its owner finishes that press.
    QTimer::singleShot(0, &context, [this, lost] {
        const std::vector<ListenOnlyTap*> snapshot = taps;
        for (ListenOnlyTap* tap : snapshot) {
            if (std::find(taps.begin(), taps.end(), tap) == taps.end() || tap->generation() != lost ||
                !tap->isEnabled())
                continue;
            tap->disable();
            if (tap->handlers().onDisabled)
                tap->handlers().onDisabled(DisabledReason::timeout);
        }
    });
}

bool XcbKeyboardLayer::Impl::roundTrip() {
    if (!connection)
        return false;
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    scheduleRead();
    return reply != nullptr;
}

// Waiting for a reply reads whatever the server sent before it, so a key
// that came meanwhile sits in the connection's queue with nothing left on
// the socket to wake the notifier: every wait outside the event loop's own
// read is followed by a read on the next turn.
void XcbKeyboardLayer::Impl::scheduleRead() {
    if (readScheduled)
        return;
    readScheduled = true;
    QTimer::singleShot(0, &context, [this] {
        readScheduled = false;
        readEvents();
    });
}

void XcbKeyboardLayer::Impl::readEvents() {
    if (!connection)
        return;
    // Replies read in between may queue events without the descriptor
    // becoming readable again, so the queue is read to its end.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension == xinputOpcode &&
                (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE))
                handleRawKey(*reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event));
        } else if (type == XCB_MAPPING_NOTIFY) {
            mappingChanged(*reinterpret_cast<const xcb_mapping_notify_event_t*>(event));
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection))
        connectionLost();
    if (postDepth > 0)
        scheduleDelivery();
    else
        deliverPending();
}

void XcbKeyboardLayer::Impl::handleRawKey(const xcb_input_raw_key_press_event_t& event) {
    const auto keyCode = static_cast<quint8>(event.detail);
    // The server hands every key of the session to a listener, passwords
    // included. Only modifier keys go further: of any other key nothing is
    // queued, stored or logged, not even that it was pressed.
    if (!HeldModifierKeys::isModifierKey(keyCode))
        return;
    const bool pressed = event.event_type == XCB_INPUT_RAW_KEY_PRESS;
    if (ledger.consume(keyCode, pressed, OwnKeyPostLedger::Clock::now()))
        return;
    const bool repeat = (event.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
    if (const std::optional<KeyTapEvent> tapEvent = held.apply(keyCode, pressed, repeat, capsLockOn()))
        pending.push_back(*tapEvent);
}

quint16 XcbKeyboardLayer::Impl::keyboardState() {
    if (!connection)
        return 0;
    // The server has applied the key by the time it answers: its events
    // are processed before the next request of any client.
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    scheduleRead();
    return pointer ? pointer->mask : 0;
}

bool XcbKeyboardLayer::Impl::capsLockOn() {
    return (keyboardState() & XCB_MOD_MASK_LOCK) != 0;
}

std::optional<XcbKeyboardLayer::Impl::TypingKey> XcbKeyboardLayer::Impl::realKeyTyping(xcb_keysym_t keysym) {
    if (!ensureMapping())
        return std::nullopt;
    // The layout group in use is in bits 13 and 14 of the core state. The
    // core mapping starts with the first two levels of groups 1 and 2;
    // characters of groups 3 and 4 go on spare keys.
    const int group = (keyboardState() >> 13) & 3;
    if (group > 1)
        return std::nullopt;
    for (int level = 0; level < 2; ++level) {
        const int column = group * 2 + level;
        if (column >= keysymsPerKeyCode)
            break;
        for (int keyCode = minKeyCode; keyCode <= maxKeyCode; ++keyCode) {
            if (keysymsOf(xcb_keycode_t(keyCode))[column] == keysym && !isSpareKey(xcb_keycode_t(keyCode)))
                return TypingKey {xcb_keycode_t(keyCode), level == 1};
        }
    }
    return std::nullopt;
}

bool XcbKeyboardLayer::Impl::isSpareKey(xcb_keycode_t keyCode) const {
    return std::any_of(spareSlots.begin(), spareSlots.end(),
                       [keyCode](const SpareSlot& slot) { return slot.keyCode == keyCode; });
}

const XcbKeyboardLayer::Impl::SpareSlot* XcbKeyboardLayer::Impl::spareSlot(xcb_keycode_t keyCode, bool upper) const {
    const auto found = std::find_if(spareSlots.begin(), spareSlots.end(), [&](const SpareSlot& slot) {
        return slot.keyCode == keyCode && slot.upper == upper;
    });
    return found == spareSlots.end() ? nullptr : &*found;
}

void XcbKeyboardLayer::Impl::scheduleDelivery() {
    if (deliveryScheduled || pending.empty())
        return;
    deliveryScheduled = true;
    QTimer::singleShot(0, &context, [this] { deliverPending(); });
}

void XcbKeyboardLayer::Impl::deliverPending() {
    deliveryScheduled = false;
    std::vector<KeyTapEvent> events;
    events.swap(pending);
    for (const KeyTapEvent& event : events) {
        // A handler may remove a tap, or make one.
        const std::vector<ListenOnlyTap*> snapshot = taps;
        for (ListenOnlyTap* tap : snapshot) {
            if (std::find(taps.begin(), taps.end(), tap) != taps.end() && tap->delivers() && tap->handlers().onEvent)
                tap->handlers().onEvent(event);
        }
    }
}

bool XcbKeyboardLayer::Impl::ensureMapping() {
    if (!mappingStale)
        return true;
    if (!connection)
        return false;
    const XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, minKeyCode, quint8(maxKeyCode - minKeyCode + 1)), nullptr));
    scheduleRead();
    if (!reply || reply->keysyms_per_keycode == 0)
        return false;
    keysymsPerKeyCode = reply->keysyms_per_keycode;
    const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(reply.get());
    keysyms.assign(first, first + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
    mappingStale = false;
    // A key another client has taken in the meantime is no longer ours.
    std::erase_if(spareSlots, [this](const SpareSlot& slot) {
        const xcb_keysym_t* row = keysymsOf(slot.keyCode);
        return !row || keysymsPerKeyCode < 2 || row[slot.upper ? 1 : 0] != slot.keysym;
    });
    return true;
}

xcb_keysym_t* XcbKeyboardLayer::Impl::keysymsOf(xcb_keycode_t keyCode) {
    const std::size_t offset = std::size_t(keyCode - minKeyCode) * keysymsPerKeyCode;
    if (keyCode < minKeyCode || offset + keysymsPerKeyCode > keysyms.size())
        return nullptr;
    return keysyms.data() + offset;
}

std::optional<xcb_keycode_t> XcbKeyboardLayer::Impl::keyOfKeysym(xcb_keysym_t keysym) {
    if (!ensureMapping())
        return std::nullopt;
    // The key's own level first: a keysym found only on a shifted level
    // would come with Shift in most clients' reading.
    for (quint8 column = 0; column < keysymsPerKeyCode; ++column) {
        for (int keyCode = minKeyCode; keyCode <= maxKeyCode; ++keyCode) {
            if (keysymsOf(xcb_keycode_t(keyCode))[column] == keysym && !isSpareKey(xcb_keycode_t(keyCode)))
                return xcb_keycode_t(keyCode);
        }
    }
    return std::nullopt;
}

std::optional<XcbKeyboardLayer::Impl::TypingKey> XcbKeyboardLayer::Impl::spareKeyFor(xcb_keysym_t keysym,
                                                                                     bool shiftAllowed) {
    if (!ensureMapping() || keysymsPerKeyCode < 2)
        return std::nullopt;
    restoreTimer.start();
    const auto usable = [shiftAllowed](const SpareSlot& slot) { return shiftAllowed || !slot.upper; };
    const auto use = [this](std::vector<SpareSlot>::iterator slot) {
        const SpareSlot used = *slot;
        spareSlots.erase(slot);
        spareSlots.push_back(used);
        return TypingKey {used.keyCode, used.upper};
    };
    const auto reuse = std::find_if(spareSlots.begin(), spareSlots.end(), [&](const SpareSlot& slot) {
        return slot.keysym == keysym && usable(slot);
    });
    if (reuse != spareSlots.end())
        return use(reuse);
    // A free level first: a key's other level changes nothing for the
    // character already on it, and a key of its own is one change too.
    if (shiftAllowed) {
        for (const SpareSlot& slot : spareSlots) {
            if (!slot.upper && !spareSlot(slot.keyCode, true)) {
                const xcb_keycode_t keyCode = slot.keyCode;
                spareSlots.push_back({keyCode, true, keysym});
                mapSpareKey(keyCode);
                return TypingKey {keyCode, true};
            }
        }
    }
    for (int keyCode = minKeyCode; keyCode <= maxKeyCode; ++keyCode) {
        const xcb_keysym_t* row = keysymsOf(xcb_keycode_t(keyCode));
        const bool empty = std::all_of(row, row + keysymsPerKeyCode, [](xcb_keysym_t s) { return s == Keysym::none; });
        if (empty && !isSpareKey(xcb_keycode_t(keyCode))) {
            spareSlots.push_back({xcb_keycode_t(keyCode), false, keysym});
            mapSpareKey(xcb_keycode_t(keyCode));
            return TypingKey {xcb_keycode_t(keyCode), false};
        }
    }
    // All taken: the level that typed longest ago gets the new character.
    const auto oldest = std::find_if(spareSlots.begin(), spareSlots.end(), usable);
    if (oldest == spareSlots.end()) {
        logLine(kKeyboardLayerTag, u"the keyboard mapping has no key without keysyms; the character is not typed"_s);
        return std::nullopt;
    }
    oldest->keysym = keysym;
    const TypingKey key = use(oldest);
    mapSpareKey(key.keyCode);
    return key;
}

void XcbKeyboardLayer::Impl::mapSpareKey(xcb_keycode_t keyCode) {
    const SpareSlot* lower = spareSlot(keyCode, false);
    const SpareSlot* upper = spareSlot(keyCode, true);
    // A key with one character has it on both levels, so that Shift
    // changes nothing.
    const xcb_keysym_t lowerKeysym = lower ? lower->keysym : Keysym::none;
    setMapping(keyCode, lowerKeysym, upper ? upper->keysym : lowerKeysym);
}

void XcbKeyboardLayer::Impl::setMapping(xcb_keycode_t keyCode, xcb_keysym_t lower, xcb_keysym_t upper) {
    const xcb_keysym_t row[2] = {lower, upper};
    xcb_change_keyboard_mapping(connection, 1, keyCode, 2, row);
    ownMappingChanges.push_back(keyCode);
    // Bounded, should the server ever notify our changes differently.
    if (ownMappingChanges.size() > 256)
        ownMappingChanges.erase(ownMappingChanges.begin());
    if (xcb_keysym_t* local = keysymsOf(keyCode)) {
        std::fill(local, local + keysymsPerKeyCode, Keysym::none);
        local[0] = lower;
        local[1] = upper;
    }
}

void XcbKeyboardLayer::Impl::restoreSpareKeys() {
    if (!connected() || spareSlots.empty())
        return;
    for (const SpareSlot& slot : spareSlots) {
        if (!slot.upper)
            setMapping(slot.keyCode, Keysym::none, Keysym::none);
    }
    spareSlots.clear();
    xcb_flush(connection);
}

void XcbKeyboardLayer::Impl::mappingChanged(const xcb_mapping_notify_event_t& event) {
    if (event.request != XCB_MAPPING_KEYBOARD)
        return;
    if (event.count == 1) {
        const auto own = std::find(ownMappingChanges.begin(), ownMappingChanges.end(), event.first_keycode);
        if (own != ownMappingChanges.end()) {
            ownMappingChanges.erase(own);
            return;
        }
    }
    mappingStale = true;
}

void XcbKeyboardLayer::Impl::fakeKey(xcb_keycode_t keyCode, bool pressed) {
    if (!connection)
        return;
    xcb_test_fake_input(connection, pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keyCode, XCB_CURRENT_TIME,
                        XCB_WINDOW_NONE, 0, 0, 0);
    // Only modifier keys ever reach a tap, so only they need dropping.
    if (HeldModifierKeys::isModifierKey(keyCode))
        ledger.record(keyCode, pressed, OwnKeyPostLedger::Clock::now());
}

bool XcbKeyboardLayer::Impl::post(const std::vector<KeyAction>& stroke, bool lockFree) {
    if (!connected() || !hasXTest)
        return false;
    ++postDepth;
    // The held keys as the server has them now: events it sent before the
    // post may still wait unread.
    roundTrip();
    readEvents();
    if (!connection) {
        --postDepth;
        return false;
    }
    // The server merges posted keys with the keys held: the user's held
    // modifiers (the trigger during live typing) go up first, so that the
    // target sees the stroke alone. The Caps Lock key is left to the Lock
    // handling below: its key going up or down can change the Lock state.
    std::vector<quint8> released;
    for (auto key = held.keys().rbegin(); key != held.keys().rend(); ++key) {
        if (*key == kCapsLockKeyCode)
            continue;
        fakeKey(*key, false);
        released.insert(released.begin(), *key);
    }
    // Clients print a character with Caps Lock on in upper case, even from
    // a key whose levels both carry it: typed text is Lock-free, so Lock is
    // turned off around it (Caps Lock as the trigger is on all through a
    // dictation).
    const std::optional<xcb_keycode_t> lockKey =
        lockFree && capsLockOn() ? keyOfKeysym(Keysym::capsLock) : std::nullopt;
    if (lockKey) {
        // The server unlocks on the release that follows a press made while
        // locked; the user's own press may have been the unlocking one.
        if (held.isHeld(*lockKey))
            fakeKey(*lockKey, false);
        for (int attempt = 0; attempt < 2 && capsLockOn(); ++attempt) {
            fakeKey(*lockKey, true);
            fakeKey(*lockKey, false);
        }
    }
    for (const KeyAction& action : stroke)
        fakeKey(action.keyCode, action.pressed);
    bool posted = roundTrip();
    // Our events come back before the answer; a key the user let go of
    // meanwhile is among them and is not pressed again.
    readEvents();
    if (connection && lockKey) {
        fakeKey(*lockKey, true);
        if (!held.isHeld(*lockKey))
            fakeKey(*lockKey, false);
    }
    // The keys the user held go down again while they still hold them. A
    // user who lets go meanwhile has their release taken by the server
    // while the key is up (ours), before our press: nobody would then hold
    // the key the server keeps down, and every key posted after it would
    // carry it (Control turned typed text into shortcuts). Their release
    // is among the events read after our press, and ours goes up again.
    std::vector<quint8> pressedAgain;
    bool changed = lockKey.has_value() || !released.empty();
    for (int pass = 0; connection && pass < kHeldKeyPasses; ++pass) {
        for (const quint8 key : released) {
            const bool ours = std::find(pressedAgain.begin(), pressedAgain.end(), key) != pressedAgain.end();
            if (held.isHeld(key) == ours)
                continue;
            fakeKey(key, !ours);
            if (ours)
                std::erase(pressedAgain, key);
            else
                pressedAgain.push_back(key);
            changed = true;
        }
        if (!changed)
            break;
        changed = false;
        posted = roundTrip() && posted;
        readEvents();
    }
    --postDepth;
    scheduleDelivery();
    return posted && connected();
}

bool XcbKeyboardLayer::Impl::postStroke(xcb_keysym_t keysym, quint64 flags) {
    if (!connected() || !hasXTest)
        return false;
    std::vector<xcb_keysym_t> modifiers;
    if (flags & (KeyEventFlags::control | KeyEventFlags::command))
        modifiers.push_back(Keysym::controlL);
    if (flags & KeyEventFlags::shift)
        modifiers.push_back(Keysym::shiftL);
    if (flags & KeyEventFlags::alternate)
        modifiers.push_back(Keysym::altL);
    std::vector<KeyAction> stroke;
    std::vector<xcb_keycode_t> modifierKeys;
    for (const xcb_keysym_t modifier : modifiers) {
        const std::optional<xcb_keycode_t> key = keyOfKeysym(modifier);
        if (!key)
            return false;
        modifierKeys.push_back(*key);
        stroke.push_back({*key, true});
    }
    // A layout without the key (V in a Cyrillic-only layout) gets it on a spare key.
    std::optional<xcb_keycode_t> key = keyOfKeysym(keysym);
    if (!key) {
        // Its lower level: Shift would change the chord.
        if (const std::optional<TypingKey> spare = spareKeyFor(keysym, false))
            key = spare->keyCode;
    }
    if (!key)
        return false;
    stroke.push_back({*key, true});
    stroke.push_back({*key, false});
    for (auto modifier = modifierKeys.rbegin(); modifier != modifierKeys.rend(); ++modifier)
        stroke.push_back({*modifier, false});
    return post(stroke);
}

XcbKeyboardLayer::XcbKeyboardLayer(std::optional<QString> displayName)
    : m_impl(std::make_shared<Impl>(std::move(displayName))) {
    m_impl->ensureConnected();
}

XcbKeyboardLayer::~XcbKeyboardLayer() = default;

std::unique_ptr<KeyEventTap::Tap> XcbKeyboardLayer::createListenOnlyTap(Handlers handlers) {
    if (!m_impl->ensureConnected() || !m_impl->hasXInput22)
        return nullptr;
    // Events the server sent before the tap existed are not the tap's.
    m_impl->roundTrip();
    m_impl->readEvents();
    if (!m_impl->connected())
        return nullptr;
    return std::make_unique<Impl::ListenOnlyTap>(m_impl, std::move(handlers));
}

bool XcbKeyboardLayer::canPost() const {
    return m_impl->ensureConnected() && m_impl->hasXTest;
}

bool XcbKeyboardLayer::postKeyStroke(quint16 virtualKeyCode, quint64 flags) {
    const std::optional<xcb_keysym_t> keysym = keysymOfVirtualKey(virtualKeyCode);
    return keysym && m_impl->ensureConnected() && m_impl->postStroke(*keysym, flags);
}

bool XcbKeyboardLayer::postCharacter(const QString& character) {
    if (character.isEmpty() || !m_impl->ensureConnected() || !m_impl->hasXTest)
        return false;
    // One key per code point: a keysym names one, so a cluster of several
    // (a flag, a skin tone, a combining mark) is typed as its code points
    // one after the other, which clients join again.
    std::vector<KeyAction> stroke;
    const QList<uint> codePoints = character.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t codePoint = codePoints.at(i);
        std::optional<xcb_keycode_t> key;
        if (codePoint == u'\n' && i > 0 && codePoints.at(i - 1) == u'\r')
            continue;
        // Line breaks and tabs are keys of their own; as keysyms of the
        // Unicode range most clients would insert nothing.
        bool shifted = false;
        if (codePoint == u'\n' || codePoint == u'\r') {
            key = m_impl->keyOfKeysym(Keysym::returnKey);
        } else if (codePoint == u'\t') {
            key = m_impl->keyOfKeysym(Keysym::tab);
        } else {
            // A character of the layout is typed on its own key, which needs
            // no mapping change; spare keys are few, and each change makes
            // every client read the whole mapping again.
            const xcb_keysym_t keysym = keysymOfCodePoint(codePoint);
            std::optional<Impl::TypingKey> typing = m_impl->realKeyTyping(keysym);
            if (!typing)
                typing = m_impl->spareKeyFor(keysym, true);
            if (typing) {
                key = typing->keyCode;
                shifted = typing->shifted;
            }
        }
        const std::optional<xcb_keycode_t> shift = shifted ? m_impl->keyOfKeysym(Keysym::shiftL) : std::nullopt;
        if (!key || (shifted && !shift))
            return false;
        if (shift)
            stroke.push_back({*shift, true});
        stroke.push_back({*key, true});
        stroke.push_back({*key, false});
        if (shift)
            stroke.push_back({*shift, false});
    }
    return m_impl->post(stroke, true);
}

bool XcbKeyboardLayer::postPasteChord(PasteChord chord) {
    if (!m_impl->ensureConnected())
        return false;
    switch (chord) {
    case PasteChord::controlV: return m_impl->postStroke(Keysym::v, KeyEventFlags::control);
    case PasteChord::controlShiftV: return m_impl->postStroke(Keysym::v, KeyEventFlags::control | KeyEventFlags::shift);
    case PasteChord::shiftInsert: return m_impl->postStroke(Keysym::insert, KeyEventFlags::shift);
    }
    return false;
}

bool XcbKeyboardLayer::isProcessTrusted(bool prompt) {
    if (prompt)
        logLine(u"AccessibilityTrust: prompt not applicable on X11"_s);
    // A live answer: the connection is asked, so a server that went away
    // is noticed here and not at the next event.
    if (m_impl->connected() && !m_impl->roundTrip())
        m_impl->readEvents();
    return m_impl->ensureConnected() && m_impl->hasXInput22 && m_impl->hasXTest;
}
