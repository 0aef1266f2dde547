#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// System-wide key combinations: a registered combination calls its handler
// on the GUI thread whenever it is pressed, whichever application has the
// keyboard. Combinations are given as the stored shortcuts hold them: a
// virtual key code of the Carbon keyboard (layout independent, 29 is the key
// labelled 0) and a Carbon modifier mask (cmdKey 0x100, shiftKey 0x200,
// optionKey 0x800, controlKey 0x1000). GUI thread.
class GlobalHotKeys {
public:
    using HotKeyId = quint32;

    enum class Failure {
        noServer,            // no display to grab keys on, or its connection broke
        unknownKey,          // a key code outside the table, or a key the keyboard lacks
        alreadyRegistered,   // this layer already has the same combination
        heldByAnotherClient, // another application grabbed the combination first
    };

    struct Registration {
        std::optional<HotKeyId> id; // ids start at 1 and are never reused
        Failure failure = Failure::noServer;
        bool succeeded() const { return id.has_value(); }
    };

    virtual ~GlobalHotKeys() = default;

    // Fires once per press: neither the key's release nor its auto-repeat
    // calls it. The handler runs after the key event was read, so it may
    // register and unregister freely.
    virtual Registration registerHotKey(quint32 virtualKeyCode, quint32 modifierFlags,
                                        std::function<void()> onPressed) = 0;
    // An unknown id is ignored.
    virtual void unregisterHotKey(HotKeyId id) = 0;
    // A display to grab keys on is connected: without one no registration
    // can succeed.
    virtual bool hasServer() const = 0;
};

// The code of a failure in log lines.
QString globalHotKeyFailureRawText(GlobalHotKeys::Failure failure);

// Where hot keys cannot exist (no X11 session): every registration fails.
class NullGlobalHotKeys final : public GlobalHotKeys {
public:
    Registration registerHotKey(quint32, quint32, std::function<void()>) override { return {}; }
    void unregisterHotKey(HotKeyId) override {}
    bool hasServer() const override { return false; }
};
