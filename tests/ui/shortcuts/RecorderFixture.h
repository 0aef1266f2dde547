#pragma once

#include "FakeKeyboardKeymap.h"
#include "ui/shortcuts/ShortcutRecorderButtonModel.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// One key-combination recorder over a written binding, with what it
// refused and how it set the grabs aside.
struct RecorderFixture {
    RecorderFixture() { remake(); }
    void remake() {
        recorder = std::make_unique<ShortcutRecorderButtonModel>(ShortcutRecorderButtonModel::Services{
            keymap, [this] { return bound; }, [this](const KeyboardShortcut& s) { bound = s; },
            [this](const KeyboardShortcut& s) -> std::optional<QString> {
                if (refused && *refused == s)
                    return QStringLiteral("taken by the other shortcut");
                return std::nullopt;
            },
            [this](const QString& message) { conflicts.append(message); },
            [this](bool suspended) { suspensions.push_back(suspended); }});
    }
    // A click, then one key press while listening; true when it was taken.
    bool record(quint32 x11KeyCode, Qt::KeyboardModifiers modifiers) {
        if (!recorder->isRecording())
            recorder->buttonClicked();
        return recorder->handleRecordedKeyDown(x11KeyCode, int(modifiers));
    }

    FakeKeyboardKeymap keymap;
    std::optional<KeyboardShortcut> bound = KeyboardShortcut::commandZero();
    std::optional<KeyboardShortcut> refused;
    QStringList conflicts;
    std::vector<bool> suspensions;
    std::unique_ptr<ShortcutRecorderButtonModel> recorder;
};
