/*
 * Builds a sidebar model switcher whose outgoing actions end in plain counters and lists that a
 * test can read. The helpers for installs, capability and meetings change the fakes and the state;
 * make() then wires these into the switcher. The first make() creates the model manager and later
 * ones reuse it, while the switcher is replaced each time. Meeting changes travel the other way:
 * the switcher hands over a callback, and setMeeting() calls it.
 */
#pragma once

#include "models/ModelManagerFixture.h"
#include "models/ModelStoreFixture.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/languages/LanguagesState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "ui/sidebar/SidebarModelSwitcherViewModel.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

// The switcher over the app-wide state and a model manager on a store in a
// temporary folder. A test sets up the store and the state, then makes the
// switcher; what the switcher started is recorded, not run.
struct ModelSwitcherFixture : FakeModelManagerServices {
    using BackendChange = std::tuple<ASRBackend, std::optional<VirevidModel>, bool>;

    ModelSwitcherFixture() {
        state->setActiveBackend(u"virevid"_s);
        // The list is read when asked for, so a test can set systemLanguages after construction,
        // and the languages of the machine play no part.
        state->languages().systemPreferredLanguages = [this] { return systemLanguages; };
    }
    ~ModelSwitcherFixture() {
        // The switcher refers to the manager, so it goes first. Resetting both here also ends them
        // while the members their callbacks use still exist.
        switcher.reset();
        manager.reset();
    }

    void installSmall() { ModelStoreFixture::makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0); }
    void installParakeet() {
        // Answers yes for whatever path is asked, so no files are needed.
        engines.parakeetInstalledAt = [](const QString&) { return true; };
    }
    void installSenseVoice() {
        engines.senseVoiceRoot = storePath();
        engines.senseVoiceInstalledAt = [](const QString&) { return true; };
    }
    void setCapability(AppleSpeechCapabilityReason reason) {
        AppleSpeechCapabilitySnapshot snapshot;
        snapshot.reason = reason;
        // Only a ready capability gets installed assets and a resolved locale; for other reasons
        // the snapshot keeps its defaults.
        if (reason == AppleSpeechCapabilityReason::ready) {
            snapshot.assetState = AppleSpeechAssetState::installed;
            snapshot.resolvedLocaleIdentifier = u"en_US"_s;
        }
        state->systemSpeech().storeAppleSpeechCapability(snapshot);
    }
    // Starts or ends a meeting and tells the switcher, as the coordinator does.
    void setMeeting(bool running) {
        // The flag is set before the callback runs, so a switcher that reads it then sees the new
        // value.
        harness.meetings.lifecycleActive = running;
        if (meetingChanged)
            meetingChanged();
    }

    SidebarModelSwitcherViewModel& make() {
        if (!manager)
            manager = std::make_unique<ModelManager>(services());
        // Replacing the switcher ends the previous one, so a reference from an earlier make() must
        // not be used afterwards.
        switcher = std::make_unique<SidebarModelSwitcherViewModel>(SidebarModelSwitcherViewModel::Services{
            .state = *state,
            .models = *manager,
            .actions = {.changeBackend =
                            [this](ASRBackend backend, std::optional<VirevidModel> model, bool clear) {
                                changes.emplace_back(backend, model, clear);
                            },
                        .retryModelLoad = [this] { ++retries; },
                        .refreshAppleSpeechCapability = [this] { ++refreshes; }},
            .observeMeetingLifecycle =
                [this](QObject*, std::function<void()> changed) { meetingChanged = std::move(changed); },
        });
        return *switcher;
    }

    // The row of a model in the popover's list; -1 when it has none.
    int rowOf(ASRLanguageBenchmarkModel model) const {
        const auto& rows = switcher->entries()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].model == model)
                return static_cast<int>(i);
        return -1;
    }
    const SidebarModelEntryListModel::Row& row(ASRLanguageBenchmarkModel model) const {
        const int at = rowOf(model);
        // Reports a missing model as a failure. The -1 then becomes a huge index, and at() throws
        // instead of reading outside the list.
        EXPECT_GE(at, 0);
        return switcher->entries()->rows().at(static_cast<std::size_t>(at));
    }

    StateHarness harness;
    // Made by the harness, which therefore has to be declared before it.
    std::unique_ptr<VirevidState> state = harness.makeState();
    QStringList systemLanguages;
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<SidebarModelSwitcherViewModel> switcher;
    std::vector<BackendChange> changes;
    int retries = 0;
    int refreshes = 0;
    std::function<void()> meetingChanged;
};
