/*
 * Windows live in a hash by identifier; calls from the tested code change the records there and
 * add to public lists that tests read. Opening and raising both end in show(), which marks the
 * window visible and signals if it was hidden. Closing removes the record, so opening the same
 * identifier again builds a fresh window from the new spec. Apart from opening, a call that names
 * an unknown window changes nothing and logs nothing.
 */
#pragma once

#include "platform/windows/WindowSystem.h"

#include <QHash>
#include <QList>
#include <QStringList>

// Windows as records: tests read which specs were opened, what was shown,
// raised, moved and closed, and script the screens.
class FakeWindowSystem final : public WindowSystem {
public:
    struct Window {
        WindowSpec spec;
        QRect geometry;
        bool visible = false;
        bool minimized = false;
        // A screen of its own; the primary screen when unset.
        std::optional<QRect> screenGeometry;
    };

    using WindowSystem::WindowSystem;

    std::optional<QRect> primaryScreenAvailableGeometry() const override { return primaryScreen; }

    bool openWindow(const WindowSpec& spec) override {
        // Logged before the scripted refusal, so a failed open appears here but not in created or
        // shown.
        openedSpecs.append(spec);
        if (failOpen.contains(spec.identifier))
            return false;
        // A window that is already open keeps its first spec and its present geometry; the new
        // spec is only logged.
        auto found = m_windows.find(spec.identifier);
        if (found == m_windows.end()) {
            Window window;
            window.spec = spec;
            window.geometry = QRect(QPoint(0, 0), spec.defaultSize);
            // On the default screen, whose centre is (959, 539), a 400 by 300 window gets its top
            // left at (760, 390). Without a primary screen it stays at the origin.
            if (spec.centerOnScreen && primaryScreen)
                window.geometry.moveCenter(primaryScreen->center());
            found = m_windows.insert(spec.identifier, window);
            created.append(spec.identifier);
        }
        show(*found);
        return true;
    }

    bool hasWindow(const QString& identifier) const override { return m_windows.contains(identifier); }

    bool isVisible(const QString& identifier) const override {
        const auto found = m_windows.constFind(identifier);
        // A minimised window still counts as visible, since minimize() leaves this flag alone.
        return found != m_windows.cend() && found->visible;
    }

    bool raiseWindow(const QString& identifier) override {
        const auto found = m_windows.find(identifier);
        if (found == m_windows.end())
            return false;
        raised.append(identifier);
        // Raising also ends minimising, which show() does not touch.
        found->minimized = false;
        show(*found);
        return true;
    }

    std::optional<QRect> windowGeometry(const QString& identifier) const override {
        const auto found = m_windows.constFind(identifier);
        if (found == m_windows.cend())
            return std::nullopt;
        return found->geometry;
    }

    void moveWindow(const QString& identifier, QPoint topLeft) override {
        const auto found = m_windows.find(identifier);
        if (found == m_windows.end())
            return;
        // Logged even when the window already stands there; the size does not change.
        moves.append({identifier, topLeft});
        found->geometry.moveTopLeft(topLeft);
    }

    std::optional<QRect> availableGeometryOfWindowScreen(const QString& identifier) const override {
        const auto found = m_windows.constFind(identifier);
        if (found == m_windows.cend())
            return std::nullopt;
        // Empty for a known window too when neither its own screen nor a primary one is set.
        return found->screenGeometry ? found->screenGeometry : primaryScreen;
    }

    void closeWindow(const QString& identifier) override {
        // A second close finds no record, so closed holds one entry for each window really
        // removed.
        if (m_windows.remove(identifier) > 0)
            closed.append(identifier);
    }

    void setSkipTaskbar(bool skip) override {
        skipTaskbar = skip;
        skipTaskbarCalls.append(skip);
    }

    // Scripting and inspection.
    const Window* window(const QString& identifier) const {
        const auto found = m_windows.constFind(identifier);
        // Points into the hash, so read it before another window is opened or closed.
        return found == m_windows.cend() ? nullptr : &*found;
    }
    // The user minimises or hides a window.
    void minimize(const QString& identifier) {
        const auto found = m_windows.find(identifier);
        if (found != m_windows.end())
            found->minimized = true;
    }
    void hide(const QString& identifier) {
        const auto found = m_windows.find(identifier);
        if (found != m_windows.end())
            found->visible = false;
    }
    // The user taps the menu key (Alt alone) in a window.
    void tapMenuKey(const QString& identifier) { Q_EMIT menuKeyTapped(identifier); }
    void setWindowScreen(const QString& identifier, std::optional<QRect> screen) {
        const auto found = m_windows.find(identifier);
        if (found != m_windows.end())
            found->screenGeometry = screen;
    }
    // Bypasses moves, which therefore lists just the moves made through moveWindow().
    void setWindowGeometry(const QString& identifier, QRect geometry) {
        const auto found = m_windows.find(identifier);
        if (found != m_windows.end())
            found->geometry = geometry;
    }

    struct Move {
        QString identifier;
        QPoint topLeft;
        bool operator==(const Move&) const = default;
    };

    std::optional<QRect> primaryScreen = QRect(0, 0, 1920, 1080);
    // Identifiers whose opening is refused, even while a window of that name exists.
    QStringList failOpen;
    QList<WindowSpec> openedSpecs;
    QStringList created;
    QStringList shown;
    QStringList raised;
    QStringList closed;
    QList<Move> moves;
    bool skipTaskbar = false;
    QList<bool> skipTaskbarCalls;

private:
    void show(Window& window) {
        // Read before the flag is set, because the signal marks the change from hidden to visible
        // while shown grows on every call: opening a window twice gives two entries and one
        // signal.
        const bool wasVisible = window.visible;
        window.visible = true;
        shown.append(window.spec.identifier);
        if (!wasVisible)
            Q_EMIT windowShown(window.spec.identifier);
    }

    QHash<QString, Window> m_windows;
};
