#include "ui/settings/SettingsContentViewModel.h"

#include "core/LocalizedText.h"
#include "state/VirevidState.h"

#include <QPointer>
#include <QQmlEngine>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kAcknowledgementsRow{"SettingsPage", "acknowledgements_row",
                                             "Title of the row that opens the acknowledgements",
                                             "Acknowledgements"};

} // namespace

const QStringList& SettingsContentViewModel::anchors() {
    static const QStringList known{u"speech_models"_s, u"storage"_s, u"meeting_recording"_s, u"feedback"_s,
                                   u"acknowledgements"_s};
    return known;
}

SettingsContentViewModel::SettingsContentViewModel(const SettingsPageServices& services,
                                                   RecycleBinViewModel& recycleBin, bool isStandalone,
                                                   QObject* parent)
    : QObject(parent), m_services(services), m_recycleBin(recycleBin), m_isStandalone(isStandalone),
      m_general(new GeneralSettingsViewModel(services, this)),
      m_transcription(new TranscriptionSettingsViewModel(services, this)),
      m_speechModels(new ModelSectionViewModel(services, this)),
      m_behavior(new BehaviorSettingsViewModel(services, this)),
      m_integrations(new IntegrationsSettingsViewModel(services, this)),
      m_translation(new TranslationSettingsViewModel(services, this)),
      m_recording(new RecordingSettingsViewModel(services, this)),
      m_meetingRecording(new MeetingRecordingSettingsViewModel(services, this)),
      m_feedback(new FeedbackSettingsViewModel(services, this)) {
    // Only the embedded page serves requests; the standalone one leaves them
    // for the next appearance of the embedded page.
    if (!m_isStandalone) {
        connect(&m_services.state, &VirevidState::pendingSettingsScrollTargetChanged, this,
                &SettingsContentViewModel::pendingTargetChanged);
    }
}

SettingsContentViewModel::~SettingsContentViewModel() = default;

void SettingsContentViewModel::setShowRecycleBin(bool value) {
    if (m_showRecycleBin == value)
        return;
    m_showRecycleBin = value;
    Q_EMIT showRecycleBinChanged();
}

void SettingsContentViewModel::setShowAcknowledgements(bool value) {
    if (m_showAcknowledgements == value)
        return;
    m_showAcknowledgements = value;
    Q_EMIT showAcknowledgementsChanged();
}

QString SettingsContentViewModel::acknowledgementsRowTitle() const {
    return kAcknowledgementsRow.text();
}

AcknowledgementsViewModel* SettingsContentViewModel::makeAcknowledgements(QObject* owner) {
    auto* page = new AcknowledgementsViewModel(m_services, owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

StorageSectionViewModel* SettingsContentViewModel::makeStorageSection(QObject* owner) {
    auto* section = new StorageSectionViewModel(m_services, owner);
    // Returned to QML, an object would be the garbage collector's; the
    // section's place decides when it goes.
    QQmlEngine::setObjectOwnership(section, QQmlEngine::CppOwnership);
    return section;
}

StorageCategoriesViewModel* SettingsContentViewModel::makeStorageCategories(QObject* owner) {
    auto* rows = new StorageCategoriesViewModel(m_services, owner);
    QQmlEngine::setObjectOwnership(rows, QQmlEngine::CppOwnership);
    return rows;
}

void SettingsContentViewModel::appeared() {
    // The appearance job runs on the next turn, once the page is built.
    QPointer<SettingsContentViewModel> self(this);
    m_services.state.postToEventLoop([self] {
        if (!self)
            return;
        self->m_general->syncLaunchAtLogin();
        Q_EMIT self->focusRequested();
    });
    if (m_isStandalone)
        return;
    const std::optional<QString> target = m_services.state.pendingSettingsScrollTarget();
    if (!target)
        return;
    // A page gone before the delay leaves the request for its next appearance.
    m_delayedScroll = m_services.timers.singleShot(kAppearanceScrollDelay, this, [this, target = *target] {
        scrollAndClear(target);
    });
}

void SettingsContentViewModel::pendingTargetChanged() {
    const std::optional<QString> target = m_services.state.pendingSettingsScrollTarget();
    if (!target)
        return;
    scrollAndClear(*target);
}

void SettingsContentViewModel::scrollAndClear(const QString& target) {
    if (anchors().contains(target))
        Q_EMIT scrollRequested(target);
    // The clearing is a change of the request too; on its own turn it can
    // never be taken for a new request while this one is being served.
    VirevidState* state = &m_services.state;
    state->postToEventLoop([state] { state->setPendingSettingsScrollTarget(std::nullopt); });
}
