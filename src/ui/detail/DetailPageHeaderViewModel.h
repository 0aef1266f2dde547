#pragma once

#include "ui/notecard/NoteCardControls.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class Message;
class VirevidState;

// The rows above a note's transcript: the title field while the whole
// transcript is edited, the date and duration line, the notice that
// playback highlighting may be approximate, and the translation's state
// with its retry. Holds no state of its own: every value is read afresh
// from the note, the app-wide state and the page. GUI thread.
class DetailPageHeaderViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the note's page")
    Q_PROPERTY(QString timestamp READ timestamp NOTIFY changed)
    // Empty when the note's length is not known.
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(bool showsApproximateAlignmentNotice READ showsApproximateAlignmentNotice NOTIFY changed)
    Q_PROPERTY(QString approximateAlignmentText READ approximateAlignmentText CONSTANT)
    Q_PROPERTY(QString titlePlaceholder READ titlePlaceholder CONSTANT)
    // The note is being translated now.
    Q_PROPERTY(bool showsTranslating READ showsTranslating NOTIFY changed)
    // The note's translation failed, while it is not being translated.
    Q_PROPERTY(bool showsTranslationFailure READ showsTranslationFailure NOTIFY changed)
    Q_PROPERTY(TranslationFailureKindValue translationFailure READ translationFailure NOTIFY changed)
public:
    // What the header reads of its page.
    struct Page {
        std::function<bool()> showSpeakerView;
        // Asks the app state to translate the note again, as the page's menu
        // does (a target language is asked for when none is saved).
        std::function<void()> retryTranslation;
    };

    DetailPageHeaderViewModel(VirevidState& state, std::shared_ptr<Message> note, Page page,
                              QObject* parent = nullptr);
    ~DetailPageHeaderViewModel() override;

    QString timestamp() const;
    QString durationText() const;
    bool showsApproximateAlignmentNotice() const;
    static QString approximateAlignmentText();
    static QString titlePlaceholder();
    bool showsTranslating() const;
    bool showsTranslationFailure() const;
    TranslationFailureKindValue translationFailure() const;

    Q_INVOKABLE void retryTranslationFromHeader();
    // The page's own state the header reads changed (the speaker view).
    void pageChanged();

Q_SIGNALS:
    void changed();

private:
    VirevidState& m_state;
    std::shared_ptr<Message> m_note;
    Page m_page;
    QList<QMetaObject::Connection> m_connections;
};

// The duration line's text for a length in seconds: "duration_format"
// filled with whole minutes and seconds (minutes run on past the hour);
// empty for a length that is not a finite number of seconds.
QString detailDurationText(double seconds);
