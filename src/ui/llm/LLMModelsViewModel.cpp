/*
 * Turns the model manager's values into one set of inputs per catalogue model and hands them to
 * the cards, whose callbacks lead back to the manager. The cards are made once, in catalogue
 * order, and later manager signals rebuild their inputs rather than the cards. Whether a partial
 * download exists comes from a cache, which has to be brought up to date before inputs are built.
 * Downloads run as detached tasks that hold no reference to the page, while a deletion waits for
 * the answer to an alert and reaches the manager only if the page still exists.
 */
#include "ui/llm/LLMModelsViewModel.h"

#include "core/Log.h"
#include "core/Redaction.h"
#include "llm/models/LLMModelManager.h"
#include "platform/dialogs/DialogService.h"
#include "platform/workspace/Workspace.h"
#include "ui/llm/LLMModelCardViewModel.h"
#include "ui/llm/LLMModelTexts.h"
#include "ui/settings/AIFeaturesSettingsViewModel.h"
#include "ui/sidebar/SidebarTexts.h"
#include "ui/speechmodels/ModelCardTexts.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QPointer>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLogTag = u"LLMModelsView";

// The error has to be a non-null exception pointer, because rethrowing is how its type and text
// are recovered; both callers pass the current exception from inside a catch block. Anything not
// derived from std::exception keeps the text "unknown error".
void logDroppedError(QStringView what, const std::exception_ptr& error) {
    QString detail = u"unknown error"_s;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        // An exception's text may contain file paths, so it goes through the redaction before it
        // reaches the log.
        detail = redactedPathsInText(QString::fromUtf8(thrown.what()));
    } catch (...) {
    }
    logLine(kLogTag, what.toString() + u" ended with an error: "_s + detail);
}

// A detached task that outlives the page: every refusal and failure already
// shows as the model's failed state, so the error itself is only logged.
QCoro::Task<void> downloadDroppingErrors(QPointer<LLMModelManager> manager, LLMModel model) {
    // The pointer is guarded because the manager is a QObject that this task does not own.
    if (!manager)
        co_return;
    // The try block spans both the call and the await, so an exception from either one ends here;
    // nobody awaits this task to receive it.
    try {
        QCoro::Task<void> downloading = manager->download(std::move(model));
        co_await std::move(downloading);
    } catch (...) {
        logDroppedError(u"download", std::current_exception());
    }
}

} // namespace

LLMModelCardListModel::LLMModelCardListModel(std::vector<LLMModelCardViewModel*> cards, QObject* parent)
    : QAbstractListModel(parent), m_cards(std::move(cards)) {}

int LLMModelCardListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a row has no children, so a valid parent yields 0.
    return parent.isValid() ? 0 : static_cast<int>(m_cards.size());
}

QVariant LLMModelCardListModel::data(const QModelIndex& index, int role) const {
    // Rejects an invalid index, one outside the rows and one with a parent, so the unchecked
    // vector access below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    LLMModelCardViewModel* card = m_cards[static_cast<std::size_t>(index.row())];
    switch (role) {
    case CardRole: return QVariant::fromValue(card);
    case ModelIDRole: return card->modelID();
    default: return {};
    }
}

// These are the names by which a QML delegate reaches the two roles.
QHash<int, QByteArray> LLMModelCardListModel::roleNames() const {
    return {{CardRole, "card"}, {ModelIDRole, "modelID"}};
}

LLMModelsViewModel::LLMModelsViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(services),
      m_aiFeatures(new AIFeaturesSettingsViewModel(services.state, services.manager, this)) {
    LLMModelManager& manager = m_services.manager;
    // Has to precede the cards: inputsFor reads the cache this fills, and an unfilled entry would
    // read as no partial download.
    refreshResumableDownloads();
    const LLMModelCardServices cardServices{
        [this] { m_services.manager.cancelDownload(); },
        m_services.workspace,
        [this] { return m_services.manager.modelsDirectory(); },
    };
    for (const LLMModel& model : manager.catalog().models)
        m_cardViews.push_back(new LLMModelCardViewModel(cardServices, inputsFor(model), this));
    m_cardList = new LLMModelCardListModel(m_cardViews, this);

    // The cache comes first here too, since a state change may have created or removed a partial
    // download that the new inputs must report.
    connect(&manager, &LLMModelManager::statesChanged, this, [this] {
        refreshResumableDownloads();
        refreshCards();
    });
    // Selection and speed changes rebuild the inputs without looking at the disk again.
    connect(&manager, &LLMModelManager::selectedModelIDChanged, this, &LLMModelsViewModel::refreshCards);
    connect(&manager, &LLMModelManager::downloadSpeedBytesPerSecondChanged, this, &LLMModelsViewModel::refreshCards);
    connect(&manager, &LLMModelManager::availableDiskSpaceGBChanged, this, &LLMModelsViewModel::diskSpaceTextChanged);
}

QString LLMModelsViewModel::title() {
    return LLMModelTexts::kHeaderTitle.text();
}

QString LLMModelsViewModel::subtitle() {
    return LLMModelTexts::kHeaderSubtitle.text();
}

QString LLMModelsViewModel::betaText() {
    return SidebarTexts::kBeta.text();
}

QString LLMModelsViewModel::showInFinderText() {
    return LLMModelTexts::kShowModelsFolder.text();
}

QString LLMModelsViewModel::diskSpaceText() const {
    // One decimal in the user's number format: 12.34 becomes "12.3" in an English locale.
    return LLMModelTexts::kDiskSpace.text().arg(QLocale().toString(m_services.manager.availableDiskSpaceGB(), 'f', 1));
}

LLMModelCardViewModel* LLMModelsViewModel::card(const QString& modelID) const {
    for (LLMModelCardViewModel* card : m_cardViews) {
        if (card->modelID() == modelID)
            return card;
    }
    return nullptr;
}

// Builds a complete set from the manager's current values. The callbacks capture the model by
// value, so they do not depend on the reference passed in. The speed is a single value of the
// manager, so every card is given the same one, and an absent speed becomes an empty string.
LLMModelCardInputs LLMModelsViewModel::inputsFor(const LLMModel& model) {
    const LLMModelManager& manager = m_services.manager;
    return LLMModelCardInputs{
        .model = model,
        .state = manager.modelState(model),
        .isSelected = manager.selectedModelID() == model.id,
        .hasResumableDownload = m_hasResumableDownload.value(model.id, false),
        .downloadSpeed = manager.downloadSpeedText().value_or(QString()),
        .onToggleSelect = [this, model] { toggleSelection(model); },
        .onDownload = [this, model] { startDownload(model); },
        .onDelete = [this, model] { confirmDeletion(model); },
    };
}

// Each card supplies its own model back, so no lookup by row or id is needed.
void LLMModelsViewModel::refreshCards() {
    for (LLMModelCardViewModel* card : m_cardViews)
        card->setInputs(inputsFor(card->inputs().model));
}

void LLMModelsViewModel::refreshResumableDownloads() {
    const LLMModelManager& manager = m_services.manager;
    for (const LLMModel& model : manager.catalog().models) {
        const LLMInstallationState::Kind kind = manager.modelState(model).kind;
        const auto checked = m_resumableCheckedAt.constFind(model.id);
        // The disk is asked again only if the model has no entry yet or its state changed kind.
        // Progress moving from 10% to 40% within one kind therefore costs no disk access.
        if (checked != m_resumableCheckedAt.cend() && *checked == kind)
            continue;
        m_resumableCheckedAt.insert(model.id, kind);
        m_hasResumableDownload.insert(model.id, manager.hasResumableDownload(model));
    }
}

// Compares with the manager's selection at the time of the click, not with the value the card was
// last given.
void LLMModelsViewModel::toggleSelection(const LLMModel& model) {
    LLMModelManager& manager = m_services.manager;
    if (manager.selectedModelID() == model.id)
        manager.clearSelection();
    else
        manager.selectModel(model);
}

// The returned task is dropped on purpose: a QCoro task keeps running without its handle, so
// leaving the page does not stop the download.
void LLMModelsViewModel::startDownload(const LLMModel& model) {
    downloadDroppingErrors(QPointer<LLMModelManager>(&m_services.manager), model);
}

void LLMModelsViewModel::confirmDeletion(const LLMModel& model) {
    // One confirmation at a time: the open alert names the model it deletes.
    if (m_pendingDeletion)
        return;
    // Set before the alert is shown, so that a second request arriving while it is open is turned
    // away above. The copy also keeps the model for the answer.
    m_pendingDeletion = model;
    Q_EMIT pendingDeletionChanged();
    AlertSpec alert;
    alert.title = LLMModelTexts::kDeleteConfirmTitle.text();
    alert.message = LLMModelTexts::kDeleteConfirmMessage.text().arg(model.displayName);
    // Cancel first, the default, and the button Escape presses.
    alert.buttons = {ModelCardTexts::kCancel.text(), ModelCardTexts::kDelete.text()};
    alert.style = AlertSpec::Style::warning;
    alert.destructiveButtonIndex = 1;
    alert.escapeButtonIndex = 0;
    // The answer may come after the page is gone; the guarded pointer then makes it do nothing.
    m_services.dialogs.showAlert(alert, [page = QPointer<LLMModelsViewModel>(this)](int button) {
        if (page)
            page->answerDeletion(button);
    });
}

void LLMModelsViewModel::answerDeletion(int button) {
    // Taking the model out before notifying means that listeners already see no pending deletion,
    // and that a repeated answer finds nothing to delete.
    const std::optional<LLMModel> model = std::exchange(m_pendingDeletion, std::nullopt);
    if (!model)
        return;
    Q_EMIT pendingDeletionChanged();
    // Matches the position of the delete label in the alert's button list; any other index leaves
    // the model alone.
    constexpr int kDeleteButton = 1;
    if (button != kDeleteButton)
        return;
    try {
        m_services.manager.deleteModel(*model);
    } catch (...) {
        // The manager changed nothing more; the card shows the model as it was.
        logDroppedError(u"deletion", std::current_exception());
    }
}

void LLMModelsViewModel::showModelsFolder() {
    m_services.workspace.openFolder(m_services.manager.modelsDirectory());
}
