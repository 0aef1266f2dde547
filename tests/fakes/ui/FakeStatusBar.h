#pragma once

#include "ui/statusbar/StatusBarControl.h"

#include <QStringList>

#include <memory>

// A status-bar factory whose controllers record "statusBar.<operation>" into
// the factory's list and a shared call list when one is given.
class FakeStatusBarFactory final : public StatusBarFactory {
public:
    explicit FakeStatusBarFactory(QStringList* sharedCalls = nullptr) : m_shared(sharedCalls) {}

    std::unique_ptr<StatusBarControl> create() override {
        note(QStringLiteral("statusBar.create"));
        return std::make_unique<Controller>(*this);
    }

    QStringList calls() const { return m_calls; }
    QStringList statusTexts;

private:
    class Controller final : public StatusBarControl {
    public:
        explicit Controller(FakeStatusBarFactory& factory) : m_factory(factory) {}
        void updateStatusText(const QString& text) override {
            m_factory.statusTexts.append(text);
            m_factory.note(QStringLiteral("statusBar.updateStatusText"));
        }
        void registerToggleRecordingHotKey() override {
            m_factory.note(QStringLiteral("statusBar.registerToggleRecordingHotKey"));
        }
        void unregisterHotKeys() override { m_factory.note(QStringLiteral("statusBar.unregisterHotKeys")); }

    private:
        FakeStatusBarFactory& m_factory;
    };

    void note(const QString& call) {
        m_calls.append(call);
        if (m_shared)
            m_shared->append(call);
    }

    QStringList* m_shared = nullptr;
    QStringList m_calls;
};
