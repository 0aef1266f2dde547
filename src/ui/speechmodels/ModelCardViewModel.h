#pragma once

#include "ui/speechmodels/ModelCardInputs.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One speech model's card: what it shows for the inputs the section hands it
// and what its click, trailing button and menu do. It owns no model data and
// keeps only the glow's pulsing between inputs. GUI thread.
class ModelCardViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the speech model section")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString modelDescription READ modelDescription NOTIFY modelDescriptionChanged)
    Q_PROPERTY(QString approximateSize READ approximateSize NOTIFY approximateSizeChanged)
    Q_PROPERTY(bool isBundled READ isBundled NOTIFY isBundledChanged)
    Q_PROPERTY(bool isSelected READ isSelected NOTIFY isSelectedChanged)
    Q_PROPERTY(QString bundledBadgeText READ bundledBadgeText CONSTANT)
    Q_PROPERTY(QString descriptionHelp READ descriptionHelp CONSTANT)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeTextChanged)
    Q_PROPERTY(BadgeTone badgeTone READ badgeTone NOTIFY badgeToneChanged)
    Q_PROPERTY(QString downloadSpeedText READ downloadSpeedText NOTIFY downloadSpeedTextChanged)
    Q_PROPERTY(TrailingControl trailingControl READ trailingControl NOTIFY trailingControlChanged)
    Q_PROPERTY(QString unavailableReason READ unavailableReason NOTIFY unavailableReasonChanged)
    Q_PROPERTY(QString slotButtonSymbol READ slotButtonSymbol NOTIFY trailingControlChanged)
    Q_PROPERTY(SlotTint slotButtonTint READ slotButtonTint NOTIFY trailingControlChanged)
    Q_PROPERTY(QString slotHelp READ slotHelp NOTIFY slotHelpChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool showsSoftEdge READ showsSoftEdge NOTIFY showsSoftEdgeChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool isPulsing READ isPulsing NOTIFY isPulsingChanged)
    Q_PROPERTY(bool isTappable READ isTappable NOTIFY isTappableChanged)
    Q_PROPERTY(bool hasMenu READ hasMenu NOTIFY menuChanged)
    Q_PROPERTY(bool offersShowInFinder READ offersShowInFinder NOTIFY menuChanged)
    Q_PROPERTY(bool offersDelete READ offersDelete NOTIFY menuChanged)
    Q_PROPERTY(QString showInFinderText READ showInFinderText CONSTANT)
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)

public:
    enum BadgeTone { NoBadge, Accent, Error };
    Q_ENUM(BadgeTone)
    // What stands at the card's trailing edge.
    enum TrailingControl { NoControl, Reason, CancelButton, RetryButton, DownloadButton, Spinner, InUseMark,
                           DeleteButton };
    Q_ENUM(TrailingControl)
    enum SlotTint { Secondary, Warning, Primary };
    Q_ENUM(SlotTint)

    ModelCardViewModel(ModelCardServices services, ModelCardInputs inputs, QObject* parent = nullptr);

    // The section calls this after every change it observes; only real
    // changes notify, and each change of the install state (every progress
    // step) goes to the announcer. The inputs the card starts with announce
    // nothing.
    void setInputs(ModelCardInputs inputs);

    QString title() const { return m_inputs.displayName; }
    QString modelDescription() const { return m_inputs.modelDescription; }
    QString approximateSize() const { return m_inputs.approximateSize; }
    bool isBundled() const { return m_inputs.isBundled; }
    bool isSelected() const { return m_inputs.isSelected; }
    QString bundledBadgeText() const;
    QString descriptionHelp() const;
    // Empty for a state without a badge.
    QString badgeText() const { return m_display.badgeText; }
    BadgeTone badgeTone() const { return m_display.badgeTone; }
    // Shown beside the percentage; empty outside a download.
    QString downloadSpeedText() const { return m_display.downloadSpeedText; }
    TrailingControl trailingControl() const { return m_display.trailingControl; }
    QString unavailableReason() const { return m_inputs.unavailableReason.value_or(QString()); }
    QString slotButtonSymbol() const;
    SlotTint slotButtonTint() const;
    // The tooltip of the trailing button or spinner; empty for the others.
    QString slotHelp() const { return m_display.slotHelp; }
    bool isDownloading() const { return m_display.isDownloading; }
    // The fraction the fill covers: 0 outside a download.
    double progress() const { return m_display.progress; }
    // The fill's soft edge shows only between an empty and a full fill.
    bool showsSoftEdge() const { return m_display.showsSoftEdge; }
    bool isWorking() const { return m_display.isWorking; }
    bool isPulsing() const { return m_isPulsing; }
    // Whether a click on the card does anything now.
    bool isTappable() const { return m_display.isTappable; }
    bool hasMenu() const { return m_display.offersShowInFinder || m_display.offersDelete; }
    bool offersShowInFinder() const { return m_display.offersShowInFinder; }
    bool offersDelete() const { return m_display.offersDelete; }
    QString showInFinderText() const;
    QString deleteText() const;

    // The card's click (and Space or Return on the focused card).
    Q_INVOKABLE void tap();
    // Cancel, retry, download or delete, by the trailing control.
    Q_INVOKABLE void activateSlotButton();
    Q_INVOKABLE void showInFinder();
    Q_INVOKABLE void deleteFromMenu();

Q_SIGNALS:
    void titleChanged();
    void modelDescriptionChanged();
    void approximateSizeChanged();
    void isBundledChanged();
    void isSelectedChanged();
    void badgeTextChanged();
    void badgeToneChanged();
    void downloadSpeedTextChanged();
    void trailingControlChanged();
    void unavailableReasonChanged();
    void slotHelpChanged();
    void isDownloadingChanged();
    void progressChanged();
    void showsSoftEdgeChanged();
    void isWorkingChanged();
    void isPulsingChanged();
    void isTappableChanged();
    void menuChanged();

private:
    // What the card shows, derived from the inputs alone.
    struct Display {
        QString badgeText;
        BadgeTone badgeTone = NoBadge;
        QString downloadSpeedText;
        TrailingControl trailingControl = NoControl;
        QString slotHelp;
        bool isDownloading = false;
        double progress = 0;
        bool showsSoftEdge = false;
        bool isWorking = false;
        bool isTappable = false;
        bool offersShowInFinder = false;
        bool offersDelete = false;
        bool operator==(const Display&) const = default;
    };
    static Display displayFor(const ModelCardInputs& inputs);

    ModelCardServices m_services;
    ModelCardInputs m_inputs;
    Display m_display;
    bool m_isPulsing = false;
};
