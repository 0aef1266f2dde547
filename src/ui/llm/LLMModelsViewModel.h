#pragma once

#include "llm/models/LLMModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class AIFeaturesSettingsViewModel;
class DialogService;
class LLMModelCardViewModel;
struct LLMModelCardInputs;
class LLMModelManager;
class VirevidState;
class Workspace;

// The cards of the language model page, one row per catalogue model in
// catalogue order. The catalogue is fixed while the page lives, so the rows
// never change; each card notifies its own changes.
class LLMModelCardListModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the language model page")
public:
    enum Role { CardRole = Qt::UserRole + 1, ModelIDRole };

    LLMModelCardListModel(std::vector<LLMModelCardViewModel*> cards, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<LLMModelCardViewModel*>& cards() const { return m_cards; }

private:
    std::vector<LLMModelCardViewModel*> m_cards;
};

// The language model page: the catalogue's models as cards over the
// manager, the failure of each failed download below them, the models
// folder and the free space, and the AI features section. It turns the
// manager's published values into card inputs, wires the cards' actions to
// the manager and owns the delete confirmation. GUI thread.
class LLMModelsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the language model page factory")
    Q_MOC_INCLUDE("ui/llm/LLMModelCardViewModel.h")
    Q_MOC_INCLUDE("ui/settings/AIFeaturesSettingsViewModel.h")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString betaText READ betaText CONSTANT)
    Q_PROPERTY(QString showInFinderText READ showInFinderText CONSTANT)
    Q_PROPERTY(QString diskSpaceText READ diskSpaceText NOTIFY diskSpaceTextChanged)
    Q_PROPERTY(LLMModelCardListModel* cards READ cards CONSTANT)
    Q_PROPERTY(AIFeaturesSettingsViewModel* aiFeatures READ aiFeatures CONSTANT)
    Q_PROPERTY(bool isConfirmingDeletion READ isConfirmingDeletion NOTIFY pendingDeletionChanged)

public:
    struct Services {
        LLMModelManager& manager;
        // Handed on to the AI features section.
        VirevidState& state;
        Workspace& workspace;
        // The delete confirmation.
        DialogService& dialogs;
    };

    explicit LLMModelsViewModel(Services services, QObject* parent = nullptr);

    static QString title();
    static QString subtitle();
    static QString betaText();
    static QString showInFinderText();
    QString diskSpaceText() const;
    LLMModelCardListModel* cards() const { return m_cardList; }
    AIFeaturesSettingsViewModel* aiFeatures() const { return m_aiFeatures; }
    // The card of a catalogue model; null for another id.
    LLMModelCardViewModel* card(const QString& modelID) const;
    // The model whose deletion awaits the user's answer.
    const std::optional<LLMModel>& pendingDeletion() const { return m_pendingDeletion; }
    bool isConfirmingDeletion() const { return m_pendingDeletion.has_value(); }

    // Opens the models folder in the file manager.
    Q_INVOKABLE void showModelsFolder();

Q_SIGNALS:
    void diskSpaceTextChanged();
    void pendingDeletionChanged();

private:
    LLMModelCardInputs inputsFor(const LLMModel& model);
    void refreshCards();
    void refreshResumableDownloads();
    void toggleSelection(const LLMModel& model);
    void startDownload(const LLMModel& model);
    void confirmDeletion(const LLMModel& model);
    void answerDeletion(int button);

    Services m_services;
    std::vector<LLMModelCardViewModel*> m_cardViews;
    LLMModelCardListModel* m_cardList;
    AIFeaturesSettingsViewModel* m_aiFeatures;
    // Read from disk only when a model's state changes kind: the partial
    // download of a model comes and goes with its own state.
    QHash<QString, bool> m_hasResumableDownload;
    QHash<QString, LLMInstallationState::Kind> m_resumableCheckedAt;
    std::optional<LLMModel> m_pendingDeletion;
};
