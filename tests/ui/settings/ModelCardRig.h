/*
 * Builds one model card for a test from a fake announcer, a fake workspace and callbacks that only
 * count their calls. A test takes the inputs for a state, changes what it needs, makes the card
 * and then compares the counters.
 */
#pragma once

#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeWorkspace.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/speechmodels/ModelCardViewModel.h"

#include <memory>

using State = ModelInstallationState;

// One card over recording actions; every action counts its calls.
struct ModelCardRig {
    // The announcer must come before the download announcer built on it, and the card comes last
    // so that it is destroyed before the things it uses.
    FakeAnnouncer announcer;
    ModelDownloadAnnouncer downloads{announcer};
    FakeWorkspace workspace;
    int selects = 0;
    int downloadsStarted = 0;
    int deletes = 0;
    int reveals = 0;
    int cancels = 0;
    std::unique_ptr<ModelCardViewModel> card;

    ModelCardInputs inputs(State state) {
        ModelCardInputs in;
        in.displayName = QStringLiteral("Virevid Small");
        in.modelDescription = QStringLiteral("Fast \u00b7 multilingual");
        in.approximateSize = QStringLiteral("~490 MB");
        in.installationState = std::move(state);
        in.onSelect = [this] { ++selects; };
        in.onDownload = [this] { ++downloadsStarted; };
        in.onDelete = [this] { ++deletes; };
        return in;
    }
    ModelCardViewModel& make(ModelCardInputs in) {
        // Cancelling reaches the card through its services, unlike the other counted actions,
        // which come with the inputs.
        ModelCardServices services{[this] { ++cancels; }, workspace, [] { return QStringLiteral("/models"); }, downloads};
        card = std::make_unique<ModelCardViewModel>(std::move(services), std::move(in));
        return *card;
    }
    ModelCardViewModel& make(State state) { return make(inputs(std::move(state))); }
};

