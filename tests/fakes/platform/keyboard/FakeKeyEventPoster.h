#pragma once

#include "platform/keyboard/KeyEventPoster.h"

#include <QList>
#include <QStringList>

#include <functional>

// Records what was posted, as "key:<code>:<flags>", "char:<text>" and
// "paste:<chord>". `failAfter` makes every post after that many fail;
// `beforePost` runs before each post (a test switches the frontmost
// application there).
class FakeKeyEventPoster final : public KeyEventPoster {
public:
    bool canPost() const override { return available; }
    bool postKeyStroke(quint16 virtualKeyCode, quint64 flags) override {
        return post(QStringLiteral("key:%1:%2").arg(virtualKeyCode).arg(flags, 0, 16));
    }
    bool postCharacter(const QString& character) override { return post(QStringLiteral("char:") + character); }
    bool postPasteChord(PasteChord chord) override {
        return post(QStringLiteral("paste:%1").arg(static_cast<int>(chord)));
    }

    // The characters typed, joined.
    QString typedText() const {
        QString text;
        for (const QString& line : posted)
            if (line.startsWith(QStringLiteral("char:")))
                text += line.mid(5);
        return text;
    }

    bool available = true;
    int failAfter = -1;
    std::function<void()> beforePost;
    QStringList posted;

private:
    bool post(const QString& line) {
        if (beforePost)
            beforePost();
        if (!available || (failAfter >= 0 && posted.size() >= failAfter))
            return false;
        posted.append(line);
        return true;
    }
};
