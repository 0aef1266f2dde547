#pragma once

#include <QString>
#include <QtGlobal>

// The key chords that paste into an application, by what it listens to.
enum class PasteChord {
    controlV,      // most applications
    controlShiftV, // terminal emulators
    shiftInsert,   // xterm: pastes the primary selection
};

// Synthetic key strokes into the window that has the keyboard focus. Keys
// the user holds (the trigger key during live typing) are released around
// each stroke and pressed again after it, so that no held modifier reaches
// the target; the key monitor never sees these posts. GUI thread.
class KeyEventPoster {
public:
    virtual ~KeyEventPoster() = default;
    // Events can be posted now (a live display that offers the extension).
    virtual bool canPost() const = 0;
    // One press and release of the key with exactly these modifier flags
    // (KeyEventFlags; Command is posted as Control). False when nothing
    // could be posted.
    virtual bool postKeyStroke(quint16 virtualKeyCode, quint64 flags) = 0;
    // One press and release that types `character`, one grapheme cluster
    // of any script, without any modifier.
    virtual bool postCharacter(const QString& character) = 0;
    virtual bool postPasteChord(PasteChord chord) = 0;
};
