/*
 * Stands in for the status bar in tests: the factory hands out controllers that keep nothing
 * themselves and write every call back into the factory that made them. Controllers of one factory
 * share its log and its list of texts, so a test reads the combined order of calls from the
 * factory.
 */
#pragma once

#include "fakes/CallRecorder.h"
#include "state/statusbar/StatusBarControl.h"

#include <memory>

// A status-bar factory whose controllers record "statusBar.<operation>" into
// the factory's list and the shared recorder when one is given.
class FakeStatusBarFactory final : public StatusBarFactory {
public:
    explicit FakeStatusBarFactory(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    std::unique_ptr<StatusBarControl> create() override {
        // Noted before the controller exists, so a controller's own entries come after its
        // "statusBar.create".
        m_log.note(QStringLiteral("statusBar.create"));
        return std::make_unique<Controller>(*this);
    }

    QStringList calls() const { return m_log.calls(); }
    // The log entry of a text update names only the operation; the text itself is kept here.
    QStringList statusTexts;
    // The text the status line shows now; empty before the first.
    QString lastStatusText() const { return statusTexts.isEmpty() ? QString() : statusTexts.last(); }

private:
    class Controller final : public StatusBarControl {
    public:
        explicit Controller(FakeStatusBarFactory& factory) : m_factory(factory) {}
        void updateStatusText(const QString& text) override {
            m_factory.statusTexts.append(text);
            m_factory.m_log.note(QStringLiteral("statusBar.updateStatusText"));
        }
        // The flag becomes part of the entry: true gives "statusBar.setRecording(true)".
        void setRecording(bool isRecording) override {
            m_factory.m_log.note(QStringLiteral("statusBar.setRecording(%1)")
                                     .arg(isRecording ? QStringLiteral("true") : QStringLiteral("false")));
        }
        void registerToggleRecordingHotKey() override {
            m_factory.m_log.note(QStringLiteral("statusBar.registerToggleRecordingHotKey"));
        }
        void unregisterHotKeys() override { m_factory.m_log.note(QStringLiteral("statusBar.unregisterHotKeys")); }
        void setToggleRecordingHotKeyEnabled(bool enabled) override {
            m_factory.m_log.note(QStringLiteral("statusBar.setToggleRecordingHotKeyEnabled(%1)")
                                     .arg(enabled ? QStringLiteral("true") : QStringLiteral("false")));
        }
        void registerCopyLastTranscriptionHotKey() override {
            m_factory.m_log.note(QStringLiteral("statusBar.registerCopyLastTranscriptionHotKey"));
        }

    private:
        // A plain reference, so the factory has to outlive the controllers it created.
        FakeStatusBarFactory& m_factory;
    };

    CallLog m_log;
};
