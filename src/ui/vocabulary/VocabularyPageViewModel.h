#pragma once

#include "recognition/virevid/VirevidVocabularyPromptFit.h"
#include "text/SearchTextQuery.h"
#include "text/VocabularySettingsDocument.h"
#include "ui/vocabulary/VocabularyRulesModel.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Announcer;
class DialogService;
class SettingsStore;
class VirevidState;
class VocabularyPromptFitter;
struct VocabularySettingsDocument;

// The vocabulary page: the words the Virevid engine is prompted with, how
// many of them fit its prompt, the rules editor, and the import and export of
// the whole vocabulary. Made anew on each visit: the rules start from the
// draft or the committed list each time. The words are read from the
// settings on every use. Commands never throw; failures become the page's
// file alert. GUI thread.
class VocabularyPageViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(QStringList words READ words NOTIFY wordsChanged)
    Q_PROPERTY(QStringList filteredWords READ filteredWords NOTIFY filteredWordsChanged)
    Q_PROPERTY(int wordCount READ wordCount NOTIFY wordsChanged)
    Q_PROPERTY(QString wordCountText READ wordCountText NOTIFY wordsChanged)
    Q_PROPERTY(bool wordCountExceedsLimit READ wordCountExceedsLimit NOTIFY wordsChanged)
    Q_PROPERTY(QString newWord READ newWord WRITE setNewWord NOTIFY newWordChanged)
    Q_PROPERTY(bool canAddWord READ canAddWord NOTIFY newWordChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isVirevidActive READ isVirevidActive NOTIFY isVirevidActiveChanged)
    Q_PROPERTY(bool showsFitWarning READ showsFitWarning NOTIFY promptFitChanged)
    Q_PROPERTY(QString fitWarningText READ fitWarningText NOTIFY promptFitChanged)
    Q_PROPERTY(bool showWordLimitAlert READ showWordLimitAlert NOTIFY showWordLimitAlertChanged)
    Q_PROPERTY(bool hasFileAlert READ hasFileAlert NOTIFY fileAlertChanged)
    // New for every alert, so that the same texts twice still open it again.
    Q_PROPERTY(QString fileAlertId READ fileAlertId NOTIFY fileAlertChanged)
    Q_PROPERTY(QString fileAlertTitle READ fileAlertTitle NOTIFY fileAlertChanged)
    Q_PROPERTY(QString fileAlertMessage READ fileAlertMessage NOTIFY fileAlertChanged)
    Q_PROPERTY(VocabularyRulesModel* rules READ rules CONSTANT)

public:
    static constexpr qsizetype kMaxWordCount = VocabularySettingsDocument::kMaxTerms;
    // A vocabulary document is far smaller; anything larger is no document.
    static constexpr qint64 kMaxImportBytes = qint64(16) * 1024 * 1024;

    struct FileAlert {
        QUuid id;
        QString title;
        QString message;
    };

    VocabularyPageViewModel(SettingsStore& settings, DialogService& dialogs, VocabularyPromptFitter& fitter,
                            Announcer& announcer, QObject* parent = nullptr);
    ~VocabularyPageViewModel() override;

    // Follows the stored backend as the app-wide state changes it.
    void watchActiveBackend(VirevidState& state);

    QStringList words() const;
    QStringList filteredWords() const;
    int wordCount() const { return static_cast<int>(words().size()); }
    QString wordCountText() const;
    bool wordCountExceedsLimit() const { return wordCount() > kMaxWordCount; }
    QString newWord() const { return m_newWord; }
    void setNewWord(const QString& text);
    bool canAddWord() const;
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isVirevidActive() const { return m_isVirevidActive; }
    std::optional<VirevidVocabularyPromptFit> virevidPromptFit() const { return m_promptFit; }
    bool showsFitWarning() const;
    QString fitWarningText() const;
    bool showWordLimitAlert() const { return m_showWordLimitAlert; }
    bool hasFileAlert() const { return m_fileAlert.has_value(); }
    std::optional<FileAlert> fileAlert() const { return m_fileAlert; }
    QString fileAlertId() const { return m_fileAlert ? m_fileAlert->id.toString(QUuid::WithoutBraces) : QString(); }
    QString fileAlertTitle() const { return m_fileAlert ? m_fileAlert->title : QString(); }
    QString fileAlertMessage() const { return m_fileAlert ? m_fileAlert->message : QString(); }
    VocabularyRulesModel* rules() const { return m_rules; }

    Q_INVOKABLE void addWord();
    Q_INVOKABLE void removeWord(const QString& word);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void dismissWordLimitAlert();
    Q_INVOKABLE void dismissFileAlert();
    Q_INVOKABLE void importVocabulary();
    Q_INVOKABLE void exportVocabulary();
    // Reads the stored backend again; the state calls it on every switch.
    Q_INVOKABLE void activeBackendChanged();

    // The chosen file's bytes, or throws an Error whose user text the file
    // alert shows: only a regular file of at most kMaxImportBytes is read, so
    // a FIFO or a device named in the panel never blocks the page.
    static QByteArray readImportFile(const QByteArray& path);

Q_SIGNALS:
    void wordsChanged();
    void filteredWordsChanged();
    void newWordChanged();
    void searchTextChanged();
    void isVirevidActiveChanged();
    void promptFitChanged();
    void showWordLimitAlertChanged();
    void fileAlertChanged();

private:
    void writeWords(const QStringList& words);
    void showFileAlert(const QString& message);
    void confirmImportReplacement(std::function<void(bool)> onAnswer);
    void applyImport(const VocabularySettingsDocument& document);
    void importFromFile(const QByteArray& path);
    void saveExport(const QString& path, const QByteArray& bytes);
    void setPromptFit(std::optional<VirevidVocabularyPromptFit> fit);
    // The measurement runs again whenever the words, the backend or the
    // engine behind the fitter changed since the last run.
    void refreshPromptFitIfStale();

    SettingsStore& m_settings;
    DialogService& m_dialogs;
    VocabularyPromptFitter& m_fitter;
    VocabularyRulesModel* m_rules = nullptr;
    QString m_newWord;
    QString m_searchText;
    SearchTextQuery m_query;
    bool m_isVirevidActive = false;
    bool m_showWordLimitAlert = false;
    std::optional<FileAlert> m_fileAlert;
    std::optional<VirevidVocabularyPromptFit> m_promptFit;
    std::optional<QString> m_promptFitKey;
    // Only the answer of the newest measurement is stored.
    quint64 m_promptFitRun = 0;
};
