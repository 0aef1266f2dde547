#pragma once

#include "state/StateHarness.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "library/record/Message.h"
#include "ui/detail/DetailExportServices.h"
#include "ui/detail/DetailParagraphEditor.h"
#include "ui/detail/DetailPagePlayback.h"
#include "ui/detail/DetailParagraphs.h"
#include "ui/detail/DetailPlayback.h"
#include "ui/detail/DetailSpeakers.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"
#include "ui/detail/ReplacedTextDraft.h"
#include "ui/notecard/card/NoteCardFixture.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

// A player that plays nothing and tells what it was asked, in a record that
// outlives it.
class RecordingDetailPlayback final : public DetailPlayback {
public:
    explicit RecordingDetailPlayback(std::shared_ptr<QStringList> record) : m_record(std::move(record)) {}
    void playFromTime(double seconds) override { calls.append(QStringLiteral("play %1").arg(seconds)); }
    void resumePlayback() override { calls.append(QStringLiteral("resume")); }
    void pausePlayback() override { calls.append(QStringLiteral("pause")); }
    void seekPlayer(double seconds) override { calls.append(QStringLiteral("seek %1").arg(seconds)); }
    void stopPlaybackTimer() override { calls.append(QStringLiteral("stopTimer")); }
    void loadAudioDuration() override { calls.append(QStringLiteral("loadDuration")); }
    void restorePlaybackState() override { calls.append(QStringLiteral("restore")); }
    void savePlaybackState() override { calls.append(QStringLiteral("save")); }
    void finishPlaybackStop() override { calls.append(QStringLiteral("finishStop")); }
    void schedulePlayerHide() override { calls.append(QStringLiteral("scheduleHide")); }
    void cancelPlayerHide() override { calls.append(QStringLiteral("cancelHide")); }
    void followScrollMonitor() override { calls.append(QStringLiteral("wheel")); }

private:
    std::shared_ptr<QStringList> m_record;

public:
    QStringList& calls = *m_record;
};

// A speaker view whose capability a test sets, telling what it was asked.
class ScriptedDetailSpeakers final : public DetailSpeakers {
public:
    bool hasSpeakerView() const override { return available; }
    SpeakerLabelCapabilityState capabilityState(bool showSpeakerView) const override {
        SpeakerLabelCapabilityState shown = state;
        if (shown.kind == SpeakerLabelCapabilityState::Kind::completed)
            shown.showingSpeakerView = showSpeakerView;
        return shown;
    }
    void startSpeakerIdentification(std::optional<int> expected, bool isRerun) override {
        calls.append(QStringLiteral("start %1 %2").arg(expected ? QString::number(*expected) : QStringLiteral("auto"),
                                                        isRerun ? QStringLiteral("rerun") : QStringLiteral("first")));
    }
    void toggleSpeakerView() override { calls.append(QStringLiteral("toggle")); }
    QString capabilityPopoverText() const override { return QStringLiteral("why"); }
    QString progressText() const override { return {}; }
    bool available = true;
    SpeakerLabelCapabilityState state = SpeakerLabelCapabilityState::ready();
    QStringList calls;
};

// Paragraphs with an editor a test opens, telling how it was committed.
class ScriptedDetailParagraphs final : public DetailParagraphs {
public:
    void rebuildParagraphs() override { ++rebuilds; }
    bool isEditingParagraph() const override { return editing; }
    void commitParagraphEdit(EditCommitOccasion occasion) override {
        commits.append(occasion);
        editing = false;
    }
    QList<TranscriptParagraph> transcriptParagraphs() const override { return {}; }
    bool editing = false;
    int rebuilds = 0;
    QList<EditCommitOccasion> commits;
};

// A note's page over the app-wide state on fakes: the card's fixture (the
// state, notes with audio files, dialogs) with the page's own parts.
struct DetailPageFixture : NoteCardFixture {
    // The page with recording parts, which stay reachable through the
    // fixture's pointers.
    DetailedTranscriptionViewModel& page(const std::shared_ptr<Message>& note, bool startsSpeakerIdentification = false,
                                         SettingsStore* settings = nullptr) {
        playbackRecord = std::make_shared<QStringList>();
        auto recordingPlayback =
            realPlayback ? nullptr : std::make_unique<RecordingDetailPlayback>(playbackRecord);
        auto scriptedSpeakers = std::make_unique<ScriptedDetailSpeakers>();
        auto scriptedParagraphs = loadsParagraphs ? nullptr : std::make_unique<ScriptedDetailParagraphs>();
        playback = recordingPlayback.get();
        speakers = makeSpeakers ? nullptr : scriptedSpeakers.get();
        paragraphs = scriptedParagraphs.get();
        std::unique_ptr<DetailSpeakers> speakerPart;
        if (makeSpeakers)
            speakerPart = makeSpeakers(note);
        else
            speakerPart = std::move(scriptedSpeakers);
        DetailedTranscriptionViewModel::Parts parts{std::move(recordingPlayback), std::move(speakerPart),
                                                    std::move(scriptedParagraphs)};
        DetailedTranscriptionViewModel::Services services{
            *state, settings ? *settings : harness.settings, harness.clock, dialogs, exportServices, &harness.pasteboard, &announcer,
            [this](const QString& text, double seconds) { toasts.append({text, seconds}); },
            [this] { ++dismissed; }, translationAvailable, nullptr, meeting};
        services.aiChat = aiChat;
        pages.push_back(std::make_unique<DetailedTranscriptionViewModel>(std::move(services), note,
                                                                         startsSpeakerIdentification, std::move(parts)));
        pagePlayer = pages.back()->pagePlayer();
        return *pages.back();
    }

    // The editor's page on the fixture's services: edit mode as the test
    // sets it, playback pauses counted.
    DetailParagraphEditor::Page editing() {
        return {[this] { return bulkEditMode; }, [this] { ++editingPauses; },
                ReplacedTextDraft::RefusedSaveServices{dialogs, &harness.pasteboard, &announcer,
                                                       [this](const QString& text, double seconds) {
                                                           toasts.append({text, seconds});
                                                       }}};
    }

    struct Toast {
        QString text;
        double seconds = 0;
    };
    FakeAnnouncer announcer;
    DetailExportServices exportServices;
    bool translationAvailable = true;
    // The meetings' store and Screen Recording access the page reads; none
    // by default.
    DetailMeetingServices meeting;
    // The page loads its paragraphs for real instead of through the scripted
    // stand-in (which loads none).
    bool loadsParagraphs = false;
    // The page plays through its own player over the harness's preflight
    // instead of the recording stand-in (`pagePlayer` then, `playback` null).
    bool realPlayback = false;
    DetailPagePlayback* pagePlayer = nullptr;
    // The page's speaker part instead of the scripted one (`speakers` is
    // then null).
    std::function<std::unique_ptr<DetailSpeakers>(std::shared_ptr<Message>)> makeSpeakers;
    // The language model's choice and the chat panels the page's chat
    // entry reaches; none by default.
    AIChatPanelHost::Chats aiChat;
    QList<Toast> toasts;
    bool bulkEditMode = false;
    int editingPauses = 0;
    int dismissed = 0;
    RecordingDetailPlayback* playback = nullptr;
    // What the last page's player was asked, also after the page has gone.
    std::shared_ptr<QStringList> playbackRecord;
    ScriptedDetailSpeakers* speakers = nullptr;
    ScriptedDetailParagraphs* paragraphs = nullptr;
    std::vector<std::unique_ptr<DetailedTranscriptionViewModel>> pages;
};
