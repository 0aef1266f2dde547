#pragma once

#include "recognition/catalog/ASRLanguageBenchmark.h"
#include "text/TranscriptionLanguage.h"
#include "ui/speechmodels/ModelLanguageRowsModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class SettingsStore;
class VirevidState;

// What both languages popovers share: the search, the rows for it and the
// fixed texts around the table. Each opening makes a new one, so the search
// starts empty. GUI thread only.
// Not abstract: Qt 6.4's type registrar instantiates a wrapper of a
// default-constructible element, uncreatable ones included.
class ModelLanguagesPopoverViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the card that opens it")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(ModelLanguageRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString languageColumn READ languageColumn CONSTANT)
    Q_PROPERTY(QString figureColumn READ figureColumn CONSTANT)
    Q_PROPERTY(QString legendGuidance READ legendGuidance CONSTANT)
    Q_PROPERTY(QString legendWinner READ legendWinner CONSTANT)
    Q_PROPERTY(QString disclosure READ disclosure CONSTANT)
    Q_PROPERTY(QString provenance READ provenance CONSTANT)
public:
    explicit ModelLanguagesPopoverViewModel(QObject* parent = nullptr);

    QString title() const { return m_title; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    ModelLanguageRowsModel* rows() { return &m_rows; }
    QString searchPlaceholder() const { return m_searchPlaceholder; }
    QString languageColumn() const;
    QString figureColumn() const;
    QString legendGuidance() const;
    QString legendWinner() const;
    QString disclosure() const { return m_disclosure; }
    QString provenance() const;

    // The languages to show for the current search, in the order shown.
    virtual std::vector<TranscriptionLanguage> filteredLanguages() const { return {}; }
    // Whether the model's figure for the language takes part in the green
    // comparison: it can be used on this computer.
    virtual bool isCandidate(ASRLanguageBenchmarkModel, TranscriptionLanguage) const { return false; }

Q_SIGNALS:
    void searchTextChanged();

protected:
    struct Presentation {
        QString title;
        QString searchPlaceholder;
        QString disclosure;
        ASRLanguageBenchmarkModel model = ASRLanguageBenchmarkModel::appleSpeech;
        ModelLanguageRowNotes notes = ModelLanguageRowNotes::plain;
    };
    // Called once by the subclass's constructor, then again on every change
    // that can change the rows.
    void present(Presentation presentation);
    void rebuildRows();
    // The gates of the models that only some systems run.
    struct SystemGates {
        bool qwen3 = false;
        bool systemSpeech = false;
        // Whether the model can be used here; system speech only in a
        // language it has.
        bool admit(ASRLanguageBenchmarkModel model, bool systemSpeechHasLanguage) const;
    };
    static SystemGates systemGates(const VirevidState& state, const SettingsStore& settings);

private:
    QString m_title;
    QString m_searchText;
    QString m_searchPlaceholder;
    QString m_disclosure;
    ASRLanguageBenchmarkModel m_model = ASRLanguageBenchmarkModel::appleSpeech;
    ModelLanguageRowNotes m_notes = ModelLanguageRowNotes::plain;
    ModelLanguageRowsModel m_rows;
};
