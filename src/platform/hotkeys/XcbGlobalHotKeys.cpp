/*
 * Grabs key combinations on the X root window and calls their handlers when the server reports a
 * press. A registration goes from Carbon key code to keysym, from keysym to a keycode of the
 * current layout, and then grabs that keycode once for each state of the two locks. Key events
 * enter through readEvents, run by the socket notifier or a queued call, which marks the matching
 * grab held and queues its handler by id. Registration, removal, event reading and the queued
 * handlers share the grabs vector without a lock, so all of them must run on one thread.
 */
#include "platform/hotkeys/XcbGlobalHotKeys.h"

#include "core/Log.h"
#include "platform/hotkeys/CarbonKeyCodes.h"
#include "platform/xcb/XcbConnection.h"

#include <QObject>
#include <QSocketNotifier>

// xcb's XKB header names a member "explicit" (libxcb 1.15).
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kHotKeysTag = u"XcbGlobalHotKeys";
constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;
constexpr xcb_keysym_t kAltLKeysym = 0xffe9;
constexpr xcb_keysym_t kMetaLKeysym = 0xffe7;

// One registered combination, which stands for four grabs on the server. The modifiers are the
// mask from xModifiersOf, before lockVariants adds the lock bits; an id of 0 means not registered
// yet.
struct HotKeyGrab {
    GlobalHotKeys::HotKeyId id = 0;
    xcb_keycode_t keyCode = 0;
    quint16 modifiers = 0;
    std::function<void()> onPressed;
    // Down since its press: a further press without a release is the key's
    // auto-repeat.
    bool held = false;
};

} // namespace

struct XcbGlobalHotKeys::Impl {
    explicit Impl(const QString& displayName) : connection(displayName) {}
    ~Impl() {
        if (notifier)
            notifier->setEnabled(false);
    }

    bool usable() const { return connection.isConnected() && !connection.hasError(); }
    void start();
    void readKeyboardMapping();
    std::optional<xcb_keycode_t> keyOfKeysym(xcb_keysym_t keysym) const;
    std::optional<quint16> modifierOfKeysyms(std::initializer_list<xcb_keysym_t> keysyms) const;
    quint16 xModifiersOf(quint32 carbonFlags) const;
    std::array<quint16, 4> lockVariants(quint16 modifiers) const;
    void ungrab(const HotKeyGrab& grab);
    void readEvents();
    void keyPressed(const xcb_key_press_event_t& event);
    void keyReleased(xcb_keycode_t keyCode);

    // Members are destroyed in reverse order, so the notifier and the context go before the
    // connection they depend on. Keep the connection declared first.
    XcbConnection connection;
    // Receiver of the queued calls and of the notifier's signal: Qt drops calls still queued for
    // it when it is destroyed, so none of them runs with a dangling Impl pointer.
    QObject context;
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<HotKeyGrab> grabs;
    HotKeyId nextId = 1;
    bool lossLogged = false;

    xcb_keycode_t minKeyCode = 0;
    // Zero means that no mapping could be read; keyOfKeysym tests for it before dividing by it.
    quint8 keysymsPerKeyCode = 0;
    // One row of keysymsPerKeyCode entries for each keycode, beginning with minKeyCode.
    std::vector<xcb_keysym_t> keysyms;
    // The modifier bits of Num Lock and Alt as the server's mapping has them.
    quint16 numLockMask = XCB_MOD_MASK_2;
    quint16 altMask = XCB_MOD_MASK_1;
};

void XcbGlobalHotKeys::Impl::start() {
    if (!connection.isConnected()) {
        logLine(kHotKeysTag, u"cannot connect to the X server; no hot key can be registered"_s);
        return;
    }
    xcb_connection_t* c = connection.get();
    // Without this the server sends a release before every repeated press,
    // and a held combination would look like a row of presses.
    bool detectableRepeat = false;
    // XKB has to be negotiated on a connection before its other requests may be used, so the
    // repeat flag is requested only after a reply that reports support.
    const XcbReply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (xkb && xkb->supported) {
        const quint32 flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        const XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
            c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
        // The reply carries the flags in force after the request, so the bit is tested rather than
        // assumed from the reply's arrival.
        detectableRepeat = flags && (flags->value & flag);
    }
    if (!detectableRepeat)
        logLine(kHotKeysTag, u"the X server cannot report key repeats as such; a held hot key may fire again"_s);
    notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &context, [this] { readEvents(); });
}

// Refreshes the key table and then the two modifier masks. The table must be filled first, because
// modifierOfKeysyms looks its keys up through keyOfKeysym.
void XcbGlobalHotKeys::Impl::readKeyboardMapping() {
    xcb_connection_t* c = connection.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeyCode = setup->min_keycode;
    const XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(setup->max_keycode - setup->min_keycode + 1)),
        nullptr));
    keysyms.clear();
    keysymsPerKeyCode = 0;
    // With the table left empty, the registration that asked for it ends in unknownKey; the masks
    // keep their previous values.
    if (!reply)
        return;
    keysymsPerKeyCode = reply->keysyms_per_keycode;
    const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(reply.get());
    keysyms.assign(first, first + xcb_get_keyboard_mapping_keysyms_length(reply.get()));

    const std::optional<quint16> numLock = modifierOfKeysyms({kNumLockKeysym});
    const std::optional<quint16> alt = modifierOfKeysyms({kAltLKeysym, kMetaLKeysym});
    numLockMask = numLock.value_or(XCB_MOD_MASK_2);
    altMask = alt.value_or(XCB_MOD_MASK_1);
}

// The key's own level first (a digit on its key rather than a keypad key
// whose second level happens to give it), then any level.
std::optional<xcb_keycode_t> XcbGlobalHotKeys::Impl::keyOfKeysym(xcb_keysym_t keysym) const {
    if (keysymsPerKeyCode == 0)
        return std::nullopt;
    const std::size_t keyCount = keysyms.size() / keysymsPerKeyCode;
    // Columns are the outer loop, so a match on the first level of any key beats a match on a
    // higher level of an earlier key. With 7 keysyms per keycode and a minKeyCode of 8, index 2 *
    // 7 + 1 = 15 is the second level of keycode 10.
    for (quint8 column = 0; column < keysymsPerKeyCode; ++column) {
        for (std::size_t key = 0; key < keyCount; ++key) {
            if (keysyms[key * keysymsPerKeyCode + column] == keysym)
                return xcb_keycode_t(minKeyCode + key);
        }
    }
    return std::nullopt;
}

// Returns the mask bit of the first wanted keysym whose key is bound to Mod1 to Mod5. The list is
// in order of preference: a keysym that has no key, or whose key is in none of those rows, gives
// way to the next one.
std::optional<quint16> XcbGlobalHotKeys::Impl::modifierOfKeysyms(std::initializer_list<xcb_keysym_t> wanted) const {
    xcb_connection_t* c = connection.get();
    const XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!reply)
        return std::nullopt;
    // The reply is eight rows of perModifier keycodes, with 0 in unused places; real keycodes
    // start at 8, so a 0 never matches. With 4 keycodes per modifier, a hit at index 17 is in row
    // 4 and gives 1 << 4 = 0x10, which is Mod2.
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (xcb_keysym_t keysym : wanted) {
        const std::optional<xcb_keycode_t> key = keyOfKeysym(keysym);
        if (!key)
            continue;
        // Rows 3 to 7 are Mod1 to Mod5; Shift, Lock and Control are never these.
        for (int row = 3; row < 8; ++row) {
            for (int i = 0; i < perModifier; ++i) {
                if (keys[row * perModifier + i] == *key)
                    return quint16(1U << row);
            }
        }
    }
    return std::nullopt;
}

// Ctrl takes Command's place, so Command and Control are one modifier here.
quint16 XcbGlobalHotKeys::Impl::xModifiersOf(quint32 carbonFlags) const {
    // With Alt on Mod1, Command and Option (0x900) give Control 0x4 and Mod1 0x8, together 0xc.
    // Since 0x100 and 0x1000 both give 0x4, the same key with one and then the other is refused as
    // alreadyRegistered.
    quint16 modifiers = 0;
    if (carbonFlags & (CarbonModifier::command | CarbonModifier::control))
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (carbonFlags & CarbonModifier::shift)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (carbonFlags & CarbonModifier::option)
        modifiers |= altMask;
    return modifiers;
}

// A passive grab matches the modifier state exactly, so each state of the two locks needs its own
// grab. With Num Lock on Mod2, Control (0x4) becomes 0x4, 0x6, 0x14 and 0x16.
std::array<quint16, 4> XcbGlobalHotKeys::Impl::lockVariants(quint16 modifiers) const {
    return {modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK), quint16(modifiers | numLockMask),
            quint16(modifiers | XCB_MOD_MASK_LOCK | numLockMask)};
}

// The requests are unchecked: an error they cause arrives as an event of type 0, which readEvents
// skips. The flush sends them now rather than with some later request.
void XcbGlobalHotKeys::Impl::ungrab(const HotKeyGrab& grab) {
    for (quint16 variant : lockVariants(grab.modifiers))
        xcb_ungrab_key(connection.get(), grab.keyCode, connection.root(), variant);
    xcb_flush(connection.get());
}

void XcbGlobalHotKeys::Impl::readEvents() {
    xcb_connection_t* c = connection.get();
    // Drains the queue completely, because the notifier reports only the socket: events left in
    // xcb's own queue would wait until more data arrived.
    while (XcbReply<xcb_generic_event_t> event {xcb_poll_for_event(c)}) {
        // The top bit marks events sent by another client with SendEvent; masking it off leaves
        // the plain event type.
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: keyPressed(*reinterpret_cast<const xcb_key_press_event_t*>(event.get())); break;
        case XCB_KEY_RELEASE: keyReleased(reinterpret_cast<const xcb_key_release_event_t*>(event.get())->detail); break;
        default: break;
        }
    }
    // The poll returns null for an empty queue and for a broken connection alike, so the error is
    // asked for separately. A broken socket can stay readable and would wake the notifier again
    // and again, and the releases that would clear held no longer come.
    if (connection.hasError()) {
        notifier->setEnabled(false);
        for (HotKeyGrab& grab : grabs)
            grab.held = false;
        if (!lossLogged)
            logLine(kHotKeysTag, u"the connection to the X server broke; hot keys no longer fire"_s);
        lossLogged = true;
    }
}

// The final 0xff keeps the eight modifier bits and drops the pointer buttons and the XKB group
// above them. With Num Lock on Mod2, a state of 0x2014 (second group, Num Lock, Control) becomes
// 0x4 and matches a grab made for Control.
void XcbGlobalHotKeys::Impl::keyPressed(const xcb_key_press_event_t& event) {
    // The locks are grabbed as variants of the same combination.
    const quint16 modifiers = event.state & ~(XCB_MOD_MASK_LOCK | numLockMask) & 0xff;
    for (HotKeyGrab& grab : grabs) {
        if (grab.keyCode != event.detail || grab.modifiers != modifiers)
            continue;
        if (grab.held)
            return;
        grab.held = true;
        // Delivered from the event loop, so that the handler may change the
        // registrations; a registration gone by then fires no more.
        const HotKeyId id = grab.id;
        // The call carries the id, not a pointer to the grab, since the vector may move or lose
        // its elements before the call runs.
        QMetaObject::invokeMethod(
            &context,
            [this, id] {
                for (const HotKeyGrab& registered : grabs) {
                    if (registered.id == id) {
                        // The handler is copied because it may unregister its own hot key, which
                        // would destroy the stored function while it runs. Returning right after
                        // the call also keeps the loop from using an iterator the handler has
                        // invalidated.
                        const std::function<void()> onPressed = registered.onPressed;
                        onPressed();
                        return;
                    }
                }
            },
            Qt::QueuedConnection);
        return;
    }
}

void XcbGlobalHotKeys::Impl::keyReleased(xcb_keycode_t keyCode) {
    // Whatever modifiers are still down: letting the key go ends its press.
    for (HotKeyGrab& grab : grabs) {
        // Several combinations may use the same key, so the loop does not stop at the first match.
        if (grab.keyCode == keyCode)
            grab.held = false;
    }
}

XcbGlobalHotKeys::XcbGlobalHotKeys(const QString& displayName) : m_impl(std::make_unique<Impl>(displayName)) {
    m_impl->start();
}

XcbGlobalHotKeys::~XcbGlobalHotKeys() {
    // Over a broken connection nothing can be sent, and the server drops a client's grabs by
    // itself when its connection closes.
    if (m_impl->usable()) {
        for (const HotKeyGrab& grab : m_impl->grabs)
            m_impl->ungrab(grab);
    }
}

// Checks come first, then the four grabs, and the combination is stored only when all four were
// granted. A failure on any path leaves the grabs vector and nextId unchanged.
GlobalHotKeys::Registration XcbGlobalHotKeys::registerHotKey(quint32 virtualKeyCode, quint32 modifierFlags,
                                                             std::function<void()> onPressed) {
    Impl& impl = *m_impl;
    if (!impl.usable())
        return {std::nullopt, Failure::noServer};
    const std::optional<quint32> keysym = keysymOfCarbonKeyCode(virtualKeyCode);
    if (!keysym)
        return {std::nullopt, Failure::unknownKey};
    // Read at every registration: the layout may have changed since the last.
    impl.readKeyboardMapping();
    const std::optional<xcb_keycode_t> keyCode = impl.keyOfKeysym(*keysym);
    if (!keyCode)
        return {std::nullopt, Failure::unknownKey};
    // Built after the mapping was read, since xModifiersOf uses the altMask found there.
    HotKeyGrab grab {0, *keyCode, impl.xModifiersOf(modifierFlags), std::move(onPressed), false};
    // This has to be caught before grabbing: the server accepts a client's second grab of its own
    // combination, so it would report no conflict.
    for (const HotKeyGrab& existing : impl.grabs) {
        if (existing.keyCode == grab.keyCode && existing.modifiers == grab.modifiers)
            return {std::nullopt, Failure::alreadyRegistered};
    }

    xcb_connection_t* c = impl.connection.get();
    // All four requests go out before the first check, so the checks do not each cost a full wait
    // for the server.
    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 variant : impl.lockVariants(grab.modifiers))
        cookies.push_back(xcb_grab_key_checked(c, 1, impl.connection.root(), variant, grab.keyCode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::optional<Failure> failure;
    // Every cookie is checked even after a failure, so no error is left over to turn up as an
    // event. The first error decides the reason: one lock variant held by another client is enough
    // for heldByAnotherClient.
    for (const xcb_void_cookie_t& cookie : cookies) {
        const XcbReply<xcb_generic_error_t> error {xcb_request_check(c, cookie)};
        if (error && !failure)
            failure = error->error_code == XCB_ACCESS ? Failure::heldByAnotherClient : Failure::noServer;
    }
    // On a broken connection xcb_request_check returns null, which looks the same as a granted
    // grab.
    if (!impl.usable())
        failure = Failure::noServer;
    if (failure) {
        logLine(kHotKeysTag, u"cannot grab key=%1 modifiers=0x%2 reason=%3"_s.arg(grab.keyCode)
                                 .arg(grab.modifiers, 0, 16)
                                 .arg(globalHotKeyFailureRawText(*failure)));
        // Only our own grabs are released: another client's stay.
        if (impl.usable())
            impl.ungrab(grab);
        return {std::nullopt, *failure};
    }
    grab.id = impl.nextId++;
    impl.grabs.push_back(std::move(grab));
    // Events the checks read meanwhile wait in xcb's queue, unseen by the
    // notifier.
    QMetaObject::invokeMethod(&impl.context, [&impl] { impl.readEvents(); }, Qt::QueuedConnection);
    // The failure value has no meaning here; succeeded() looks only at the id.
    return {impl.grabs.back().id, Failure::noServer};
}

bool XcbGlobalHotKeys::hasServer() const {
    return m_impl->usable();
}

void XcbGlobalHotKeys::unregisterHotKey(HotKeyId id) {
    Impl& impl = *m_impl;
    const auto found = std::find_if(impl.grabs.begin(), impl.grabs.end(), [id](const HotKeyGrab& g) { return g.id == id; });
    if (found == impl.grabs.end())
        return;
    if (impl.usable())
        impl.ungrab(*found);
    // A press already queued for this id finds no entry when it runs, so the handler is not called
    // after this.
    impl.grabs.erase(found);
}
