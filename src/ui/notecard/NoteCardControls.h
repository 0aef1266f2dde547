#pragma once

#include "ui/design/DesignColors.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

enum class TranslationFailureKind;

// A colour token drawn at an opacity.
struct ControlTint {
    ColorToken token = ColorToken::secondaryText;
    double opacity = 1;
    bool operator==(const ControlTint&) const = default;
};

struct ActionIconButtonState {
    bool isActive = false;
    bool isDisabled = false;
    bool isDestructive = false;
    bool isHovered = false;
};

// The symbol colour of an action icon button: the first rule that applies
// wins, so a disabled button stays dimmed under the pointer and a
// destructive one ignores `isActive`.
ControlTint actionIconSymbolTint(const ActionIconButtonState& state);

// A failed translation as the views read it: `failure.message`.
class TranslationFailureKindValue {
    Q_GADGET
    QML_VALUE_TYPE(translationFailureKind)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(bool offersRetry READ offersRetry CONSTANT)
public:
    TranslationFailureKindValue() = default;
    explicit TranslationFailureKindValue(TranslationFailureKind kind) : m_kind(kind) {}

    std::optional<TranslationFailureKind> kind() const { return m_kind; }
    // Localised; empty when no failure is set.
    QString message() const;
    // Whether the failure's view offers Retry: not for a missing pair.
    bool offersRetry() const;
    bool operator==(const TranslationFailureKindValue&) const = default;

private:
    std::optional<TranslationFailureKind> m_kind;
};

// The rules and texts of the note card's small controls, for their views.
// Stateless, so one instance serves every window. GUI thread.
class NoteCardControls final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString stopTranscriptionHelp READ stopTranscriptionHelp CONSTANT)
    Q_PROPERTY(QString retryTitle READ retryTitle CONSTANT)
    Q_PROPERTY(QString translatingText READ translatingText CONSTANT)
    Q_PROPERTY(QString viewFullTranscriptText READ viewFullTranscriptText CONSTANT)
public:
    explicit NoteCardControls(QObject* parent = nullptr);

    QString stopTranscriptionHelp() const;
    QString retryTitle() const;
    QString translatingText() const;
    QString viewFullTranscriptText() const;

    // actionIconSymbolTint resolved for an appearance.
    Q_INVOKABLE QColor actionIconSymbolColor(bool isActive, bool isDisabled, bool isDestructive, bool isHovered,
                                             bool dark) const;
    // What a plain text item cut after `lineLimit` lines needs of `text`
    // (shownTextLength, at what a line of `lineWidth` pixels holds in `font`,
    // charactersPerLine, twice as much for each of `widenings`): a text item
    // shapes all it is given, which for a note of a megabyte held the window
    // over half a second. All of it for no limit.
    Q_INVOKABLE QString leadingShownText(const QString& text, int lineLimit, double lineWidth, const QFont& font,
                                         int widenings) const;
};
