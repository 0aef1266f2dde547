/*
 * Builds note cards wired to fakes and puts notes into the import states that the card rules
 * branch on. A test shapes a message with the static helpers, passes it to the card builder, then
 * reads the counters and the pasteboard. Cards join the inherited list and are handed out by
 * reference. Later state reaches a card through an edited snapshot, while the message itself stays
 * as it was.
 */
#pragma once

#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/VideoImportRecoveryState.h"
#include "support/PrintTo.h"
#include "ui/notecard/card/NoteCardFixture.h"

#include <QStringList>

#include <functional>

// The card fixture with the clipboard and the screen reader's announcer, and
// the note states the rules tell apart.
struct NoteCardRulesFixture : NoteCardFixture {
    // A card with the clipboard and, when asked, speaker identification.
    NoteCardViewModel& wiredCard(const std::shared_ptr<Message>& note, bool withSpeakers = false) {
        // Left empty unless asked for, so the card receives a callable that tests false when the
        // feature is absent.
        std::function<void()> speakers;
        if (withSpeakers)
            speakers = [this] { ++speakersAsked; };
        cards.push_back(std::make_unique<NoteCardViewModel>(
            NoteCardViewModel::Services{*state, harness.clock, dialogs, harness.settings, nullptr,
                                        [this] { ++detailOpened; }, std::move(speakers), &pasteboard},
            note, state->bubbleObservedState(*note, false, QString()), QString()));
        return *cards.back();
    }

    static void stopAudioImport(Message& note, bool keepsStagedMedia,
                                std::optional<QString> error = std::nullopt) {
        AudioImportTransactionReceipt receipt;
        // Two shapes only: interrupted with an owned staged file, or failed with no owned media.
        receipt.stage = keepsStagedMedia ? AudioImportStage::recoverableInterrupted : AudioImportStage::failed;
        if (keepsStagedMedia)
            receipt.ownedMedia = OwnedAudioImportReceipt{QStringLiteral("staged.m4a"), 5, QString(), 0, {}, {}, {}, {}, {}};
        receipt.errorDescription = std::move(error);
        note.setAudioImportTransaction(receipt);
    }
    static void giveVideo(Message& note, std::optional<VideoImportRecoveryState> recovery,
                          std::optional<QString> error = std::nullopt) {
        note.setOriginalVideoURLString(QStringLiteral("file:///videos/clip.mp4"));
        note.setVideoImportRecoveryState(recovery);
        note.setVideoImportErrorMessage(std::move(error));
    }
    // Starts from the message's current state on each call, so edits made for an earlier snapshot
    // do not carry over.
    void snapshot(NoteCardViewModel& card, const std::function<void(MessageBubbleObservedState&)>& change) {
        MessageBubbleObservedState observed = state->bubbleObservedState(*card.message(), false, QString());
        change(observed);
        card.setObserved(observed);
    }

    FakePasteboard pasteboard;
    FakeAnnouncer announcer;
    int speakersAsked = 0;
};

// Keeps the order and any duplicates, so a test can compare a whole menu or list in one step.
template <typename Item>
QStringList idsOf(const QList<Item>& items) {
    QStringList ids;
    for (const Item& item : items)
        ids.append(item.id);
    return ids;
}
