#pragma once

#include "models/manager/ModelManager.h"
#include "models/VirevidModel.h"
#include "recognition/catalog/ASRBackend.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/speechmodels/ModelCardInputs.h"

// Complete for the meta-object, which returns these types to QML.
#include "ui/speechmodels/AppleSpeechModelCardViewModel.h"
#include "ui/speechmodels/DeprecatedModelCardViewModel.h"
#include "ui/speechmodels/ModelCardViewModel.h"
#include "ui/speechmodels/ModelLanguageBenchmarkPopoverViewModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

// The speech model section of the settings page: what each model's card is
// given (texts, selection, state, which actions exist and what they call),
// the Qwen3-ASR block, the disk-space warning, the failure rows and the
// presence of the system speech card. It owns no model data: everything is
// read again from the model manager, the app state and the disk whenever one
// of them announces a change, and on each appearance. GUI thread.
class ModelSectionViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(ModelCardViewModel* parakeetCard READ parakeetCard CONSTANT)
    Q_PROPERTY(ModelCardViewModel* senseVoiceCard READ senseVoiceCard CONSTANT)
    Q_PROPERTY(ModelCardViewModel* qwen3Card READ qwen3Card CONSTANT)
    Q_PROPERTY(ModelCardViewModel* largeTurboCard READ largeTurboCard CONSTANT)
    Q_PROPERTY(ModelCardViewModel* smallCard READ smallCard CONSTANT)
    // Shown only where `showsSystemSpeechCard` says so.
    Q_PROPERTY(AppleSpeechModelCardViewModel* systemSpeechCard READ systemSpeechCard CONSTANT)
    Q_PROPERTY(QString parakeetLanguagesTitle READ parakeetLanguagesTitle CONSTANT)
    Q_PROPERTY(QString senseVoiceLanguagesTitle READ senseVoiceLanguagesTitle CONSTANT)
    Q_PROPERTY(QString qwen3LanguagesTitle READ qwen3LanguagesTitle CONSTANT)
    Q_PROPERTY(QString helpTitle READ helpTitle CONSTANT)
    Q_PROPERTY(QString qwen3RecommendationText READ qwen3RecommendationText CONSTANT)
    // Empty: no badge.
    Q_PROPERTY(QString qwen3RecommendationBadge READ qwen3RecommendationBadge NOTIFY changed)
    Q_PROPERTY(QString qwen3RecommendationTooltip READ qwen3RecommendationTooltip NOTIFY changed)
    // Less memory than the model wants: the row turns orange with its symbol.
    Q_PROPERTY(bool qwen3MemoryWarning READ qwen3MemoryWarning NOTIFY changed)
    Q_PROPERTY(bool showsSystemSpeechCard READ showsSystemSpeechCard NOTIFY changed)
    // Empty: no warning.
    Q_PROPERTY(QString diskSpaceWarning READ diskSpaceWarning NOTIFY changed)
    // The failed models' error texts, in the section's fixed order.
    Q_PROPERTY(QStringList failureRows READ failureRows NOTIFY changed)
    // The folders earlier releases left, each with its card; the divider
    // above them shows while there is one.
    Q_PROPERTY(int deprecatedCount READ deprecatedCount NOTIFY deprecatedChanged)

public:
    enum class Card { parakeet, senseVoice, qwen3, largeTurbo, small };
    Q_ENUM(Card)

    // Bytes of memory below which the Qwen3-ASR row warns: 16 GiB.
    static constexpr qint64 kQwen3RecommendedMemoryBytes = 17'179'869'184;

    // What the section starts and does not wait for.
    struct Actions {
        std::function<void(ASRBackend, std::optional<VirevidModel>, bool explicitChoice)> changeBackend;
        // The app state's own switch, a task whose failure is logged.
        static Actions of(VirevidState& state);
    };

    ModelSectionViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
    ModelSectionViewModel(const SettingsPageServices& services, Actions actions, QObject* parent = nullptr);
    ~ModelSectionViewModel() override;

    static QString title();
    ModelCardViewModel* parakeetCard() const { return m_cards[0]; }
    ModelCardViewModel* senseVoiceCard() const { return m_cards[1]; }
    ModelCardViewModel* qwen3Card() const { return m_cards[2]; }
    ModelCardViewModel* largeTurboCard() const { return m_cards[3]; }
    ModelCardViewModel* smallCard() const { return m_cards[4]; }
    ModelCardViewModel* card(Card which) const { return m_cards[static_cast<int>(which)]; }
    AppleSpeechModelCardViewModel* systemSpeechCard() const { return m_systemSpeechCard; }
    static QString parakeetLanguagesTitle();
    static QString senseVoiceLanguagesTitle();
    static QString qwen3LanguagesTitle();
    static QString helpTitle();
    static QString qwen3RecommendationText();
    QString qwen3RecommendationBadge() const { return m_shown.qwen3Badge; }
    QString qwen3RecommendationTooltip() const { return m_shown.qwen3Tooltip; }
    bool qwen3MemoryWarning() const { return m_shown.qwen3MemoryWarning; }
    bool showsSystemSpeechCard() const { return m_shown.showsSystemSpeechCard; }
    QString diskSpaceWarning() const { return m_shown.diskSpaceWarning; }
    QStringList failureRows() const { return m_shown.failureRows; }
    int deprecatedCount() const { return static_cast<int>(m_deprecatedCards.size()); }
    // Null past the end.
    Q_INVOKABLE DeprecatedModelCardViewModel* deprecatedCard(int index) const;
    // The languages popover of a card ("parakeet", "senseVoice", "qwen3",
    // "largeTurbo", "small"), made anew for each opening and owned by
    // `owner`; null for any other name.
    Q_INVOKABLE ModelLanguageBenchmarkPopoverViewModel* makeLanguagesPopover(const QString& which, QObject* owner) const;

    // The inputs the card was last given.
    const ModelCardInputs& inputs(Card which) const { return m_inputs[static_cast<int>(which)]; }

    // "~490 MB" below 1 GB (to the nearest 10 MB), "~1.6 GB" from there (to
    // a tenth), in decimal units as file managers show sizes.
    static QString approximateSizeText(qint64 bytes);

    // The page came on screen: what has no change signal of its own (the
    // system speech preview setting, the partial downloads on disk, the
    // memory) is read again.
    Q_INVOKABLE void appeared();

Q_SIGNALS:
    void changed();
    // The deprecated cards were made anew: the old ones are going.
    void deprecatedChanged();

private:
    struct Shown {
        QString qwen3Badge;
        QString qwen3Tooltip;
        bool qwen3MemoryWarning = false;
        bool showsSystemSpeechCard = false;
        QString diskSpaceWarning;
        QStringList failureRows;
        bool operator==(const Shown&) const = default;
    };

    void readInputs();
    // Looks the folders up again and makes new cards when the list changed.
    void refreshDeprecated();
    void refresh();
    ASRBackend activeBackend() const;
    bool hasRetainedDownload(const std::optional<ResumableModelDownloadArtifact>& artifact) const;
    std::optional<QString> downloadReason(const ModelInstallationState& state) const;
    ModelCardInputs parakeetInputs();
    ModelCardInputs senseVoiceInputs();
    ModelCardInputs qwen3Inputs();
    ModelCardInputs virevidInputs(VirevidModel model);
    void fillQwen3Block(Shown& shown) const;
    bool isSystemSpeechCardPresent() const;
    QString diskSpaceWarningText() const;
    QStringList failureRowTexts() const;

    void selectVirevid(VirevidModel model);
    void startDownload(ModelManager::DownloadTarget target) const;
    void deleteUnlessInUse(Card which) const;
    void confirmVirevidDelete(VirevidModel model);
    void reveal(const QString& folder) const;

    SettingsPageServices m_services;
    Actions m_actions;
    ModelCardInputs m_inputs[5];
    ModelCardViewModel* m_cards[5] = {};
    AppleSpeechModelCardViewModel* m_systemSpeechCard = nullptr;
    Shown m_shown;
    std::vector<DeprecatedModel> m_deprecated;
    std::vector<DeprecatedModelCardViewModel*> m_deprecatedCards;
};
