#pragma once

#include "models/VirevidModel.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/catalog/ASRLanguageBenchmark.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class ModelManager;
class VirevidState;

// A list of the switcher's rows that tells only the rows that changed while
// the entries stay the same, and starts anew when they do not.
class SidebarRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a base of the sidebar's lists")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;
    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

protected:
    template <typename Row, typename SameIdentity>
    void replaceRows(std::vector<Row>& current, std::vector<Row> next, SameIdentity sameIdentity) {
        if (next == current)
            return;
        if (next.size() != current.size() ||
            !std::equal(next.begin(), next.end(), current.begin(), sameIdentity)) {
            const bool countDiffers = next.size() != current.size();
            beginResetModel();
            current = std::move(next);
            endResetModel();
            if (countDiffers)
                Q_EMIT countChanged();
            return;
        }
        std::vector<int> changed;
        for (std::size_t i = 0; i < next.size(); ++i)
            if (!(next[i] == current[i]))
                changed.push_back(static_cast<int>(i));
        current = std::move(next);
        for (const int row : changed)
            Q_EMIT dataChanged(index(row), index(row));
    }
};

// The model popover's speech models, Parakeet first, with the checkmark of
// the active one, whether each can be chosen now and its benchmark figure
// for the comparison language. Values are in place before a change is
// announced; a row appears or goes (system speech) by a reset.
// Not final: Qt 6.4's type registrar derives from a default-constructible
// element even when it is uncreatable.
class SidebarModelEntryListModel : public SidebarRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the sidebar's speech models")
public:
    // How the benchmark cell draws: nothing, a faded note, a figure, the
    // best figure in the accent colour.
    enum CellStyle { Empty, Note, Figure, Best };
    Q_ENUM(CellStyle)

    enum Role {
        BenchmarkModelRole = Qt::UserRole + 1,
        TitleRole,
        IsSelectedRole,
        IsEnabledRole,
        CellTextRole,
        CellStyleRole,
        NoteRole,
    };
    struct Row {
        ASRLanguageBenchmarkModel model = ASRLanguageBenchmarkModel::parakeet;
        QString title;
        bool isSelected = false;
        bool isEnabled = false;
        QString cellText;
        CellStyle cellStyle = Empty;
        // Why the entry cannot be chosen where that is its model's absence
        // ("Not installed"); empty otherwise.
        QString note;
        bool operator==(const Row&) const = default;
    };

    using SidebarRowsModel::SidebarRowsModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Row>& rows() const { return m_rows; }
    void setRows(std::vector<Row> rows);

private:
    std::vector<Row> m_rows;
};

// The language menu's entries: every language the active backend offers,
// the selected one checked.
class SidebarLanguageMenuModel : public SidebarRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the sidebar's languages")
public:
    enum Role { CodeRole = Qt::UserRole + 1, NameRole, IsSelectedRole };
    struct Row {
        QString code;
        QString name;
        bool isSelected = false;
        bool operator==(const Row&) const = default;
    };

    using SidebarRowsModel::SidebarRowsModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Row>& rows() const { return m_rows; }
    void setRows(std::vector<Row> rows);

private:
    std::vector<Row> m_rows;
};

// The sidebar's model and language rows and the model popover: the active
// backend's language with its menu, the active model with its load status,
// and the switch to another backend or Virevid model. Everything shown is
// read afresh from the app state, the model manager and the meetings
// whenever one of them changes, so the popover follows loads, downloads and
// meetings while it is open. The switches run as tasks the view neither
// awaits nor cancels. GUI thread.
class SidebarModelSwitcherViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the main window")
    Q_PROPERTY(SidebarLanguageMenuModel* languages READ languages CONSTANT)
    Q_PROPERTY(SidebarModelEntryListModel* entries READ entries CONSTANT)
    // The active backend takes automatic only (Parakeet): the row is faded
    // and its menu closed to the user.
    Q_PROPERTY(bool isLanguageRowDimmed READ isLanguageRowDimmed NOTIFY changed)
    Q_PROPERTY(QString languageTooltip READ languageTooltip NOTIFY changed)
    Q_PROPERTY(QString selectedLanguageName READ selectedLanguageName NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel CONSTANT)
    Q_PROPERTY(StatusKind statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString currentModelName READ currentModelName NOTIFY changed)
    Q_PROPERTY(QString modelLabel READ modelLabel CONSTANT)
    Q_PROPERTY(QString modelAccessibleValue READ modelAccessibleValue NOTIFY changed)
    Q_PROPERTY(bool isShowingModelSwitcher READ isShowingModelSwitcher WRITE setShowingModelSwitcher NOTIFY
                   isShowingModelSwitcherChanged)
    Q_PROPERTY(bool showsRetry READ showsRetry NOTIFY changed)
    Q_PROPERTY(QString retryTitle READ retryTitle CONSTANT)
    // Empty: no comparison language, so no header and empty cells.
    Q_PROPERTY(QString comparisonLanguageName READ comparisonLanguageName NOTIFY changed)
    Q_PROPERTY(QString metricHeader READ metricHeader CONSTANT)
    // A model is not installed: the popover's foot leads to Settings'
    // speech models, where it is downloaded.
    Q_PROPERTY(bool showsSpeechModelsLink READ showsSpeechModelsLink NOTIFY changed)
    Q_PROPERTY(QString speechModelsLinkTitle READ speechModelsLinkTitle CONSTANT)
    Q_PROPERTY(QString benchmarkCaption READ benchmarkCaption CONSTANT)
public:
    enum StatusKind { Failed, Ready, Loading };
    Q_ENUM(StatusKind)

    // What the switcher starts; each returns at once.
    struct Actions {
        std::function<void(ASRBackend, std::optional<VirevidModel>, bool clearCrashBreaker)> changeBackend;
        std::function<void()> retryModelLoad;
        std::function<void()> refreshAppleSpeechCapability;
        // The app state's own operations, each a task whose failure is
        // logged.
        static Actions of(VirevidState& state);
    };
    struct Services {
        VirevidState& state;
        ModelManager& models;
        Actions actions;
        // Calls the function whenever a meeting's lifecycle starts or ends,
        // for as long as the context lives; none where meetings never run.
        std::function<void(QObject* context, std::function<void()> changed)> observeMeetingLifecycle = {};
    };

    explicit SidebarModelSwitcherViewModel(Services services, QObject* parent = nullptr);
    ~SidebarModelSwitcherViewModel() override;

    SidebarLanguageMenuModel* languages() { return &m_languages; }
    SidebarModelEntryListModel* entries() { return &m_entries; }
    bool isLanguageRowDimmed() const { return m_shown.isLanguageRowDimmed; }
    QString languageTooltip() const { return m_shown.languageTooltip; }
    QString selectedLanguageName() const { return m_shown.selectedLanguageName; }
    static QString languageLabel();
    StatusKind statusKind() const { return m_shown.statusKind; }
    QString statusText() const { return m_shown.statusText; }
    QString currentModelName() const { return m_shown.currentModelName; }
    static QString modelLabel();
    QString modelAccessibleValue() const;
    bool isShowingModelSwitcher() const { return m_isShowingModelSwitcher; }
    // The popover's own dismissal (a click elsewhere, Escape).
    void setShowingModelSwitcher(bool showing);
    bool showsRetry() const { return m_shown.showsRetry; }
    static QString retryTitle();
    QString comparisonLanguageName() const { return m_shown.comparisonLanguageName; }
    static QString metricHeader();
    static QString benchmarkCaption();
    bool showsSpeechModelsLink() const { return m_shown.showsSpeechModelsLink; }
    static QString speechModelsLinkTitle();
    // The settings anchor of the speech models' section.
    static constexpr QStringView kSpeechModelsSettingsTarget = u"speech_models";

    // The active backend, a stored identifier that names none counting as
    // Parakeet.
    ASRBackend activeBackend() const;
    std::optional<TranscriptionLanguage> comparisonLanguage() const;
    QString languageDisplayName(TranscriptionLanguage language) const;
    bool isBenchmarkCandidate(ASRLanguageBenchmarkModel model, TranscriptionLanguage language) const;

    // Opens or closes the popover; opening it asks the system speech
    // analyser for fresh readiness where its entry can show.
    Q_INVOKABLE void toggleModelSwitcher();
    // An enabled entry closes the popover and runs its action (also the
    // entry already selected); a disabled one does nothing.
    Q_INVOKABLE void chooseModelEntry(int row);
    Q_INVOKABLE void chooseRetry();
    // Closes the popover and shows Settings at its speech models.
    Q_INVOKABLE void openSpeechModelSettings();
    Q_INVOKABLE void chooseLanguage(int row);
    // Refused with its log line while a meeting runs.
    void selectVirevidModel(VirevidModel model);

Q_SIGNALS:
    void changed();
    void isShowingModelSwitcherChanged();

private:
    struct Shown {
        bool isLanguageRowDimmed = true;
        QString languageTooltip;
        QString selectedLanguageName;
        StatusKind statusKind = Loading;
        QString statusText;
        QString currentModelName;
        bool showsRetry = false;
        QString comparisonLanguageName;
        bool showsSpeechModelsLink = false;
        bool operator==(const Shown&) const = default;
    };
    void refresh();
    std::vector<SidebarModelEntryListModel::Row> entryRows(std::optional<TranscriptionLanguage> comparison) const;
    bool isMeetingRunning() const;
    bool isAppleSpeechEntryPresent() const;
    bool isAppleSpeechCandidateOnThisSystem() const;

    Services m_services;
    SidebarLanguageMenuModel m_languages;
    SidebarModelEntryListModel m_entries;
    Shown m_shown;
    bool m_isShowingModelSwitcher = false;
};
