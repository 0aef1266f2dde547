#pragma once

#include "llm/models/LLMModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Workspace;

// Everything a language model card shows and may do, as the page decides it
// for one catalogue model after every change of the manager it observes.
struct LLMModelCardInputs {
    LLMModel model;
    LLMInstallationState state;
    // The model the AI features use.
    bool isSelected = false;
    // A partial download is kept: the download button then says retry.
    bool hasResumableDownload = false;
    // Preformatted; empty when there is no figure.
    QString downloadSpeed;
    // Activates the model, or deactivates it when it is the active one.
    std::function<void()> onToggleSelect;
    // Starts, resumes or retries the download.
    std::function<void()> onDownload;
    // Asks for the model's deletion.
    std::function<void()> onDelete;
};

// What every card shares.
struct LLMModelCardServices {
    // Stops the running download (the manager's cancel).
    std::function<void()> cancelDownload;
    Workspace& workspace;
    // The folder of the language model files.
    std::function<QString()> modelsDirectory;
};

// One language model's card: its name, chips and state, the action that fits
// the state, the download's fill, the verification's breathing and its menu.
// It owns no model data and keeps only the breathing between inputs. GUI
// thread.
class LLMModelCardViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the language model page")
    Q_PROPERTY(QString modelID READ modelID NOTIFY modelChanged)
    Q_PROPERTY(QString title READ title NOTIFY modelChanged)
    Q_PROPERTY(bool isRecommended READ isRecommended NOTIFY modelChanged)
    Q_PROPERTY(QString recommendedText READ recommendedText CONSTANT)
    Q_PROPERTY(QString modelDescription READ modelDescription NOTIFY modelChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY modelChanged)
    Q_PROPERTY(QString memoryHint READ memoryHint NOTIFY modelChanged)
    Q_PROPERTY(QString deleteAccessibleName READ deleteAccessibleName NOTIFY modelChanged)
    Q_PROPERTY(bool isSelected READ isSelected NOTIFY isSelectedChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(StatusTone statusTone READ statusTone NOTIFY statusChanged)
    Q_PROPERTY(QString downloadSpeedText READ downloadSpeedText NOTIFY downloadSpeedTextChanged)
    Q_PROPERTY(Action action READ action NOTIFY actionChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY actionChanged)
    Q_PROPERTY(QString actionSymbol READ actionSymbol NOTIFY actionChanged)
    Q_PROPERTY(bool showsStopButton READ showsStopButton NOTIFY showsStopButtonChanged)
    Q_PROPERTY(QString stopText READ stopText CONSTANT)
    Q_PROPERTY(QString stopHelp READ stopHelp CONSTANT)
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool showsSoftEdge READ showsSoftEdge NOTIFY showsSoftEdgeChanged)
    Q_PROPERTY(bool isVerifying READ isVerifying NOTIFY isVerifyingChanged)
    Q_PROPERTY(bool isPulsing READ isPulsing NOTIFY isPulsingChanged)
    Q_PROPERTY(bool isTappable READ isTappable NOTIFY isTappableChanged)
    Q_PROPERTY(bool hasMenu READ hasMenu NOTIFY menuChanged)
    Q_PROPERTY(bool offersShowInFinder READ offersShowInFinder NOTIFY menuChanged)
    Q_PROPERTY(bool offersDelete READ offersDelete NOTIFY menuChanged)
    Q_PROPERTY(QString showInFinderText READ showInFinderText CONSTANT)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY failureChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureChanged)

public:
    enum StatusTone { NoStatus, Accent, Error };
    Q_ENUM(StatusTone)
    // What the action area holds: one button, the verifying note, or the
    // installed model's Stop and trash buttons.
    enum Action { DownloadButton, CancelButton, RetryButton, VerifyingNote, InstalledButtons };
    Q_ENUM(Action)

    LLMModelCardViewModel(LLMModelCardServices services, LLMModelCardInputs inputs, QObject* parent = nullptr);

    // The page calls this after every change it observes; only real changes
    // notify.
    void setInputs(LLMModelCardInputs inputs);
    const LLMModelCardInputs& inputs() const { return m_inputs; }

    QString modelID() const { return m_inputs.model.id; }
    QString title() const { return m_inputs.model.displayName; }
    bool isRecommended() const { return m_inputs.model.isRecommended; }
    static QString recommendedText();
    QString modelDescription() const;
    // "~5 GB": the size in decimal gigabytes, rounded.
    QString sizeText() const;
    QString memoryHint() const;
    // "Delete, " and the model's name.
    QString deleteAccessibleName() const;
    bool isSelected() const { return m_inputs.isSelected; }
    // The pill in the title row; empty while not downloaded.
    QString statusText() const { return m_display.statusText; }
    StatusTone statusTone() const { return m_display.statusTone; }
    // Beside the percentage; empty outside a download.
    QString downloadSpeedText() const { return m_display.downloadSpeedText; }
    Action action() const { return m_display.action; }
    // The label of the single button or of the verifying note.
    QString actionText() const { return m_display.actionText; }
    QString actionSymbol() const;
    bool showsStopButton() const { return m_display.showsStopButton; }
    static QString stopText();
    static QString stopHelp();
    static QString deleteText();
    bool isDownloading() const { return m_display.isDownloading; }
    // What the fill covers, 0 to 1; 0 outside a download.
    double progress() const { return m_display.progress; }
    // The fill's soft edge shows only between an empty and a full fill.
    bool showsSoftEdge() const { return m_display.showsSoftEdge; }
    bool isVerifying() const { return m_display.isVerifying; }
    bool isPulsing() const { return m_isPulsing; }
    // A click on the card toggles the selection only once installed.
    bool isTappable() const { return m_display.isTappable; }
    bool hasMenu() const { return m_display.offersShowInFinder; }
    bool offersShowInFinder() const { return m_display.offersShowInFinder; }
    bool offersDelete() const { return m_display.offersDelete; }
    static QString showInFinderText();
    bool isFailed() const { return m_display.isFailed; }
    // The failure's text, shown by the page below the cards.
    QString failureText() const { return m_display.failureText; }

    // The card's click (and Space or Return on the focused card).
    Q_INVOKABLE void tap();
    // The single button: download, cancel or retry.
    Q_INVOKABLE void activateAction();
    Q_INVOKABLE void stopUsing();
    // The trash button.
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void showInFinder();
    Q_INVOKABLE void deleteFromMenu();

Q_SIGNALS:
    void modelChanged();
    void isSelectedChanged();
    void statusChanged();
    void downloadSpeedTextChanged();
    void actionChanged();
    void showsStopButtonChanged();
    void isDownloadingChanged();
    void progressChanged();
    void showsSoftEdgeChanged();
    void isVerifyingChanged();
    void isPulsingChanged();
    void isTappableChanged();
    void menuChanged();
    void failureChanged();

private:
    // What the card shows, derived from the inputs alone.
    struct Display {
        QString statusText;
        StatusTone statusTone = NoStatus;
        QString downloadSpeedText;
        Action action = DownloadButton;
        QString actionText;
        bool showsStopButton = false;
        bool isDownloading = false;
        double progress = 0;
        bool showsSoftEdge = false;
        bool isVerifying = false;
        bool isTappable = false;
        bool offersShowInFinder = false;
        bool offersDelete = false;
        bool isFailed = false;
        QString failureText;
        bool operator==(const Display&) const = default;
    };
    static Display displayFor(const LLMModelCardInputs& inputs);
    static bool sameModel(const LLMModel& a, const LLMModel& b);

    LLMModelCardServices m_services;
    LLMModelCardInputs m_inputs;
    Display m_display;
    bool m_isPulsing = false;
};
