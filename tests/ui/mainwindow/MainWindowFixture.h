#pragma once

#include "state/StateHarness.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "library/record/Message.h"
#include "ui/mainwindow/MainWindowViewModel.h"
#include "ui/mainwindow/Onboarding.h"
#include "voicetyping/VoiceTypingReadiness.h"

#include <QStringList>

#include <memory>

// An onboarding a test says is there or not.
class FakeOnboarding final : public Onboarding {
public:
    bool isAvailable() const override { return available; }
    std::unique_ptr<OnboardingViewModel> makeFlow(bool, std::function<void()>) const override { return nullptr; }
    bool available = true;
};

// Voice typing with the permission and key a test sets.
class FakeVoiceTypingReadiness final : public VoiceTypingReadiness {
public:
    bool hasAccessibilityPermission() const override { return permission; }
    std::optional<ModifierTriggerKey> triggerKey() const override { return key; }
    bool permission = false;
    std::optional<ModifierTriggerKey> key;
};

// Notes of a test in the app-wide state, added, recycled, restored and removed
// the way the library does it.
class StateNotes {
public:
    explicit StateNotes(VirevidState& state) : m_state(state) {}

    std::shared_ptr<Message> makeNote(MessageSourceType source, const QString& text,
                                      std::optional<QString> title = std::nullopt, double createdAt = 0) {
        createdAt = createdAt > 0 ? createdAt : 1'800'000'000.0 + double(++m_created);
        auto note = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("2026-12-19 10:00"), createdAt, source,
                                              std::nullopt);
        note->setText(text);
        note->setTitle(title);
        note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
        note->setTranscriptionStatusIsAuthoritative(true);
        return note;
    }
    std::shared_ptr<Message> addNote(MessageSourceType source, const QString& text,
                                     std::optional<QString> title = std::nullopt) {
        std::shared_ptr<Message> note = makeNote(source, text, std::move(title));
        add({note});
        return note;
    }
    // Many notes at once, as a library load brings them.
    void add(const QList<std::shared_ptr<Message>>& added) {
        QList<std::shared_ptr<Message>> notes = m_state.messages();
        notes.append(added);
        setLibrary(m_state, std::move(notes));
    }
    void recycle(const std::shared_ptr<Message>& note) {
        note->setIsDeleted(true);
        m_state.refreshMessageIndexCaches();
    }
    void restore(const std::shared_ptr<Message>& note) {
        note->setIsDeleted(false);
        m_state.refreshMessageIndexCaches();
    }
    void removeFromLibrary(const std::shared_ptr<Message>& note) {
        QList<std::shared_ptr<Message>> notes = m_state.messages();
        notes.removeAll(note);
        setLibrary(m_state, std::move(notes));
    }

private:
    VirevidState& m_state;
    int m_created = 0;
};

// The app-wide state over fakes, with notes a test adds, recycles and
// restores the way the library does, and the main window's view model over
// it once `makeWindow` built one.
struct MainWindowFixture {
    // A loaded model, so the home list shows its notes rather than the load.
    MainWindowFixture() { state->setModelLoaded(true); }

    std::shared_ptr<Message> makeNote(MessageSourceType source, const QString& text,
                                      std::optional<QString> title = std::nullopt, double createdAt = 0) {
        return notes.makeNote(source, text, std::move(title), createdAt);
    }
    std::shared_ptr<Message> addNote(MessageSourceType source, const QString& text,
                                     std::optional<QString> title = std::nullopt) {
        return notes.addNote(source, text, std::move(title));
    }
    void recycle(const std::shared_ptr<Message>& note) { notes.recycle(note); }
    void restore(const std::shared_ptr<Message>& note) { notes.restore(note); }
    void removeFromLibrary(const std::shared_ptr<Message>& note) { notes.removeFromLibrary(note); }

    // Without a queue the search runs before each call returns.
    MainWindowViewModel& makeWindow(QStringList arguments = {}, BackgroundQueue* searchQueue = nullptr) {
        window = std::make_unique<MainWindowViewModel>(MainWindowViewModel::Services{
            *state, harness.settings, harness.clock, dialogs, announcer, voiceTyping, onboarding, nullptr, nullptr,
            std::move(arguments), nullptr, searchQueue, meetingEntries, false});
        return *window;
    }

    StateHarness harness;
    // Outside the home folder, so it is named as it stands.
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeDialogService dialogs;
    FakeAnnouncer announcer;
    FakeVoiceTypingReadiness voiceTyping;
    FakeOnboarding onboarding;
    StateNotes notes{*state};
    // The meeting entries the window is made with; none by default.
    MainWindowViewModel::Services::MeetingEntries meetingEntries;
    std::unique_ptr<MainWindowViewModel> window;
};
