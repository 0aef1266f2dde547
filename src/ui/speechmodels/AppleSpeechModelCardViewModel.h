#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppleSpeechLanguagesPopoverViewModel;
class DialogService;
class VirevidState;

// The system speech card: everything it shows follows the app-wide state's
// system speech capability, asset download and error; it acts only through
// the state. It probes again each time it comes on screen and on every
// language change while shown, and shows the asset errors published while it
// is shown as an alert. GUI thread only.
class AppleSpeechModelCardViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the speech model section")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString descriptionText READ descriptionText CONSTANT)
    Q_PROPERTY(QString sizeText READ sizeText CONSTANT)
    Q_PROPERTY(QString languagesTitle READ languagesTitle CONSTANT)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY presentationChanged)
    Q_PROPERTY(BadgeTone badgeTone READ badgeTone NOTIFY presentationChanged)
    Q_PROPERTY(Trailing trailing READ trailing NOTIFY presentationChanged)
    Q_PROPERTY(QString trailingNote READ trailingNote NOTIFY presentationChanged)
    Q_PROPERTY(QString buttonSymbol READ buttonSymbol NOTIFY presentationChanged)
    Q_PROPERTY(QString buttonHelp READ buttonHelp NOTIFY presentationChanged)
    Q_PROPERTY(ButtonTint buttonTint READ buttonTint NOTIFY presentationChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY presentationChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY presentationChanged)
    Q_PROPERTY(bool languagesEnabled READ languagesEnabled NOTIFY presentationChanged)
public:
    // The badge's text colour: secondary, the accent green, primary.
    enum BadgeTone { QuietBadge, AccentBadge, StrongBadge };
    Q_ENUM(BadgeTone)
    // What the trailing slot holds.
    enum Trailing { EmptySlot, Spinner, InUseMark, SlotNote, SlotButton };
    Q_ENUM(Trailing)
    // The button's symbol colour: primary, secondary, the warning orange.
    enum ButtonTint { PlainTint, MutedTint, WarningTint };
    Q_ENUM(ButtonTint)

    AppleSpeechModelCardViewModel(VirevidState& state, DialogService& dialogs, QObject* parent = nullptr);

    QString title() const;
    QString descriptionText() const;
    QString sizeText() const;
    QString languagesTitle() const;
    QString badgeText() const { return m_shown.badgeText; }
    BadgeTone badgeTone() const { return m_shown.badgeTone; }
    Trailing trailing() const { return m_shown.trailing; }
    QString trailingNote() const { return m_shown.trailingNote; }
    QString buttonSymbol() const { return m_shown.buttonSymbol; }
    QString buttonHelp() const { return m_shown.buttonHelp; }
    ButtonTint buttonTint() const { return m_shown.buttonTint; }
    bool isReady() const { return m_shown.isReady; }
    QString accessibleValue() const { return m_shown.accessibleValue; }
    bool languagesEnabled() const { return m_shown.languagesEnabled; }

    // The card came on screen: probe again, and show an error already there.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // Makes system speech the backend when it is ready; otherwise nothing.
    Q_INVOKABLE void tap();
    // Download, cancel or retry, by the trailing button.
    Q_INVOKABLE void activateSlotButton();
    // The languages popover's content over the mappings as they are now,
    // owned by `owner`.
    Q_INVOKABLE AppleSpeechLanguagesPopoverViewModel* makeLanguagesPopover(QObject* owner);

Q_SIGNALS:
    void presentationChanged();

private:
    struct Presentation {
        QString badgeText;
        BadgeTone badgeTone = QuietBadge;
        Trailing trailing = EmptySlot;
        QString trailingNote;
        QString buttonSymbol;
        QString buttonHelp;
        ButtonTint buttonTint = PlainTint;
        bool isReady = false;
        QString accessibleValue;
        bool languagesEnabled = false;
        bool operator==(const Presentation&) const = default;
    };
    Presentation present() const;
    void refresh();
    void probeAgain();
    void showErrorIfAny();
    bool isSystemSpeechActive() const;

    VirevidState& m_state;
    DialogService& m_dialogs;
    Presentation m_shown;
    bool m_onScreen = false;
    bool m_alertShowing = false;
};
