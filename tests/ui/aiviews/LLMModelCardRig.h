/*
 * Builds one card view model whose actions only add to counters, so a test can tell what a tap or
 * button asked for while the card's state stays as given. A test takes inputs, changes fields if
 * needed and passes them to make. The callbacks hold the rig's address, so the rig must not move
 * while the card lives.
 */
#pragma once

#include "fakes/platform/FakeWorkspace.h"
#include "llm/models/LLMModel.h"
#include "ui/llm/LLMModelCardViewModel.h"

#include <memory>

using LLMState = LLMInstallationState;

// One language model card over counting actions, for the catalogue's model.
struct LLMModelCardRig {
    FakeWorkspace workspace;
    int toggles = 0;
    int downloads = 0;
    int deletes = 0;
    int cancels = 0;
    // Declared last, so the card goes before the workspace and counters it uses.
    std::unique_ptr<LLMModelCardViewModel> card;

    static LLMModel gemma() {
        LLMModel model;
        model.id = QStringLiteral("gemma4-e4b");
        model.displayName = QStringLiteral("Gemma 4 E4B");
        model.expectedByteCount = 5'101'718'208;
        model.descriptionKey = QStringLiteral("llm.model.gemma4_e4b.description");
        model.memoryHintKey = QStringLiteral("llm.memory.recommended_16gb");
        model.isRecommended = true;
        return model;
    }
    LLMModelCardInputs inputs(LLMState state, bool selected = false) {
        LLMModelCardInputs in;
        in.model = gemma();
        in.state = std::move(state);
        in.isSelected = selected;
        in.onToggleSelect = [this] { ++toggles; };
        in.onDownload = [this] { ++downloads; };
        in.onDelete = [this] { ++deletes; };
        return in;
    }
    LLMModelCardViewModel& make(LLMModelCardInputs in) {
        // Destroys the previous card, so a reference from an earlier make is dead afterwards.
        card = std::make_unique<LLMModelCardViewModel>(
            LLMModelCardServices{[this] { ++cancels; }, workspace, [] { return QStringLiteral("/models/LLM"); }},
            std::move(in));
        return *card;
    }
    LLMModelCardViewModel& make(LLMState state, bool selected = false) {
        return make(inputs(std::move(state), selected));
    }
};
