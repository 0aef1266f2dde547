#pragma once

#include "ui/detail/SpeakerProgressText.h"

#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class SpeakerProgressReveal;
class TimerSource;

// The base of SpeakerToolbarProgressLabel: takes the run's phase and
// progress and whether the toolbar has room for the phrase, keeps the
// phrase's reveal while the label is in a window, and says whether the
// phrase shows, what it reads and whether the ring shows its percentage.
// The reveal waits on the application's timers. GUI thread.
class SpeakerToolbarProgressLabelView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A speakerProgressText, or nothing (undefined) when the phase has no
    // phrase.
    Q_PROPERTY(QVariant text READ text WRITE setText NOTIFY textChanged)
    // Handed to the ring: a fraction, or nothing.
    Q_PROPERTY(QVariant progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool allowsText READ allowsText WRITE setAllowsText NOTIFY allowsTextChanged)
    Q_PROPERTY(bool startsRevealed READ startsRevealed WRITE setStartsRevealed NOTIFY startsRevealedChanged)
    Q_PROPERTY(bool revealed READ isRevealed NOTIFY phraseChanged)
    Q_PROPERTY(bool phraseShown READ phraseShown NOTIFY phraseChanged)
    // The phrase, its runs of dots and ellipses removed.
    Q_PROPERTY(QString phrase READ phrase NOTIFY phraseChanged)
    Q_PROPERTY(bool ringShowsPercent READ ringShowsPercent NOTIFY phraseChanged)
public:
    explicit SpeakerToolbarProgressLabelView(QQuickItem* parent = nullptr);
    ~SpeakerToolbarProgressLabelView() override;

    QVariant text() const { return SpeakerProgressText::toVariant(m_text); }
    void setText(const QVariant& text);
    QVariant progress() const { return m_progress; }
    void setProgress(const QVariant& progress);
    bool allowsText() const { return m_allowsText; }
    void setAllowsText(bool allows);
    bool startsRevealed() const { return m_startsRevealed; }
    void setStartsRevealed(bool starts);

    bool isRevealed() const;
    bool phraseShown() const;
    QString phrase() const;
    bool ringShowsPercent() const;

    // The reveal waits on these timers from now on, starting afresh as a
    // label made anew would (tests give a fake clock). The application's
    // timers until then.
    void setTimerSource(TimerSource& timers);

Q_SIGNALS:
    void textChanged();
    void progressChanged();
    void allowsTextChanged();
    void startsRevealedChanged();
    void phraseChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void makeReveal();
    // The label appears while it is complete, in a window and visible.
    void updateShown(QQuickWindow* inWindow);

    TimerSource* m_timers;
    std::unique_ptr<SpeakerProgressReveal> m_reveal;
    std::optional<SpeakerProgressText> m_text;
    QVariant m_progress;
    bool m_allowsText = false;
    bool m_startsRevealed = false;
    bool m_shown = false;
};
