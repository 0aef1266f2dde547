#include "ui/settings/StorageCategoryRowViewModel.h"

#include "platform/dialogs/DialogService.h"
#include "state/MessageFilterOption.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "ui/settings/ManagedStorageSizeModel.h"
#include "ui/settings/StorageCategoryTexts.h"

#include <QCoro/QCoroTask>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

StorageCategoryRowViewModel::StorageCategoryRowViewModel(ManagedAudioStorageCategory category, VirevidState& state,
                                                         ManagedStorageSizeModel& sizes, DialogService& dialogs,
                                                         QObject* parent)
    : QObject(parent), m_category(category), m_state(state), m_sizes(sizes), m_dialogs(dialogs),
      m_sizeText(sizes.sizeText(category)) {
    connect(&m_sizes, &ManagedStorageSizeModel::sizesChanged, this, &StorageCategoryRowViewModel::sizesChanged);
}

// A page torn down with its rows on screen takes them off it.
StorageCategoryRowViewModel::~StorageCategoryRowViewModel() {
    setOnScreen(false);
}

QString StorageCategoryRowViewModel::title() const {
    switch (m_category) {
    case ManagedAudioStorageCategory::recorded:
        return StorageCategoryTexts::kRecordings.text();
    case ManagedAudioStorageCategory::meeting:
        return StorageCategoryTexts::kMeetings.text();
    case ManagedAudioStorageCategory::importedAudio:
        return StorageCategoryTexts::kImportedAudio.text();
    case ManagedAudioStorageCategory::videoExtractedAudio:
        break;
    }
    return StorageCategoryTexts::kVideoAudio.text();
}

QString StorageCategoryRowViewModel::iconName() const {
    switch (m_category) {
    case ManagedAudioStorageCategory::recorded:
        return u"mic.fill"_s;
    case ManagedAudioStorageCategory::meeting:
        return u"person.2.wave.2.fill"_s;
    case ManagedAudioStorageCategory::importedAudio:
        return u"square.and.arrow.down.fill"_s;
    case ManagedAudioStorageCategory::videoExtractedAudio:
        break;
    }
    return u"film.stack"_s;
}

void StorageCategoryRowViewModel::sizesChanged() {
    const QString text = m_sizes.sizeText(m_category);
    if (text == m_sizeText)
        return;
    m_sizeText = text;
    Q_EMIT sizeTextChanged();
}

void StorageCategoryRowViewModel::setOnScreen(bool onScreen) {
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    if (onScreen)
        m_sizes.rowAppeared(m_state);
    else
        m_sizes.rowDisappeared();
}

void StorageCategoryRowViewModel::openCategoryFolder() {
    m_state.library().revealStorageFolder(managedAudioStorageCategoryFilter(m_category));
}

void StorageCategoryRowViewModel::menuOpening() {
    const bool can = m_state.messageCount(m_category) > 0 && !m_state.isRecording() && !m_state.isTranscribing();
    if (can == m_canDeleteAll)
        return;
    m_canDeleteAll = can;
    Q_EMIT canDeleteAllChanged();
}

void StorageCategoryRowViewModel::confirmDeleteAll() {
    AlertSpec alert;
    alert.title = StorageCategoryTexts::kDeleteAllTitle.text();
    alert.message = StorageCategoryTexts::kDeleteAllMessage.text();
    // The confirming button first, then the cancel button, as the sidebar's
    // delete of a category asks: Escape and Return press Cancel.
    alert.buttons = {StorageCategoryTexts::kDelete.text(), StorageCategoryTexts::kCancel.text()};
    alert.style = AlertSpec::Style::warning;
    alert.destructiveButtonIndex = 0;
    alert.escapeButtonIndex = 1;
    // The user's answer holds even when the page has gone meanwhile; the
    // state refuses by itself when a recording or transcription started.
    const QPointer<VirevidState> state(&m_state);
    const ManagedAudioStorageCategory category = m_category;
    m_dialogs.showAlert(alert, [state, category](int button) {
        if (!state || button != 0)
            return;
        // Left to run: it never throws, and the page may be gone before its save answers.
        state->library().deleteMessagesInCategory(category);
    });
}
