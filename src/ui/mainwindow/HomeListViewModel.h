#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

struct HomeSearchRun;

class HomeMessageListModel;
class MeetingManualStartModel;
class HomeSearchFilterModel;
class ProgressTicker;
class SettingsStore;
class VirevidState;
class VoiceTypingReadiness;

// The home list: what it shows (the model loading view, the "Ready to
// transcribe" state, the filter's empty state, the search's empty state or
// the notes), the texts of those states, the scroll to a newly arrived note
// and the transcription progress readout of the header. GUI thread.
class HomeListViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the main window")
    Q_MOC_INCLUDE("ui/mainwindow/HomeMessageListModel.h")
    Q_MOC_INCLUDE("ui/meetingentry/MeetingManualStartModel.h")
    Q_PROPERTY(int content READ content NOTIFY contentChanged)
    Q_PROPERTY(HomeSearchFilterModel* notes READ notes CONSTANT)
    Q_PROPERTY(int noteCount READ noteCount NOTIFY noteCountChanged)
    Q_PROPERTY(QString filterEmptyTitle READ filterEmptyTitle NOTIFY filterChanged)
    Q_PROPERTY(QString filterEmptySubtitle READ filterEmptySubtitle NOTIFY filterChanged)
    Q_PROPERTY(QString filterEmptySymbol READ filterEmptySymbol NOTIFY filterChanged)
    Q_PROPERTY(bool isMeetingFilter READ isMeetingFilter NOTIFY filterChanged)
    Q_PROPERTY(MeetingManualStartModel* meetingManualStart READ meetingManualStart CONSTANT)
    Q_PROPERTY(QString readyTitle READ readyTitle CONSTANT)
    Q_PROPERTY(QString readySubtitle READ readySubtitle NOTIFY voiceTypingHintChanged)
    Q_PROPERTY(QString orText READ orText CONSTANT)
    Q_PROPERTY(QString progressSeparatorText READ progressSeparatorText CONSTANT)
    Q_PROPERTY(QString fnKeyLabel READ fnKeyLabel NOTIFY voiceTypingHintChanged)
    Q_PROPERTY(bool fnKeyHintEnabled READ fnKeyHintEnabled NOTIFY voiceTypingHintChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchChanged)
    Q_PROPERTY(QString searchNoResultsTitle READ searchNoResultsTitle CONSTANT)
    Q_PROPERTY(QString searchNoResultsSubtitle READ searchNoResultsSubtitle NOTIFY searchChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY progressChanged)
    Q_PROPERTY(int previousMessageCount READ previousMessageCount NOTIFY previousMessageCountChanged)
public:
    enum Content { ModelLoading, ReadyEmpty, FilterEmpty, SearchEmpty, Notes };
    Q_ENUM(Content)
    // The delay before the list scrolls to a newly arrived note.
    static constexpr int kScrollDelayMs = 100;

    // `meetingManualStart`: the manual meeting start of the meeting filter's
    // empty state; none leaves it out.
    HomeListViewModel(VirevidState& state, const SettingsStore& settings, TimerSource& timers,
                      const VoiceTypingReadiness& voiceTyping,
                      MeetingManualStartModel* meetingManualStart = nullptr, QObject* parent = nullptr);
    ~HomeListViewModel() override;

    int content() const { return m_content; }
    HomeSearchFilterModel* notes() const;
    HomeMessageListModel& noteRows() const { return *m_rows; }
    int noteCount() const { return m_noteCount; }
    QString filterEmptyTitle() const;
    QString filterEmptySubtitle() const;
    QString filterEmptySymbol() const;
    // The meeting filter is chosen: its empty state offers the manual start.
    bool isMeetingFilter() const;
    MeetingManualStartModel* meetingManualStart() const { return m_meetingManualStart; }
    static QString readyTitle();
    // What holding the dictation key does now: starts a dictation, nothing
    // until the setting is switched on (and where to do that), or nothing in
    // a session where the keyboard cannot be watched (and why).
    QString readySubtitle() const { return m_readySubtitle; }
    static QString orText();
    static QString progressSeparatorText();
    QString fnKeyLabel() const { return m_fnKeyLabel; }
    // Holding the key starts a dictation; otherwise the cap shows disabled.
    bool fnKeyHintEnabled() const { return m_fnKeyHintEnabled; }
    QString searchText() const { return m_searchText; }
    static QString searchNoResultsTitle();
    QString searchNoResultsSubtitle() const;
    QString progressText() const;
    QString remainingText() const;
    int previousMessageCount() const { return m_previousMessageCount; }

    // The search state the list follows (the root view owns it).
    void setSearchState(bool isSearching, const QString& text, bool resultsEmpty);
    // The last run of the search, which decides the notes shown while searching.
    void setSearchRun(const HomeSearchRun& run);
    // The root view's step on a filter change: a switch never counts as new notes.
    void setPreviousMessageCount(int count);
    // The list came on screen: it remembers the count without scrolling.
    Q_INVOKABLE void listAppeared();
    Q_INVOKABLE int rowOfNote(const QString& noteId) const;

    // The percentage readout of a progress fraction: "43%"; empty when the
    // fraction is not a finite number.
    static QString progressPercentText(double fraction);

Q_SIGNALS:
    void contentChanged();
    void noteCountChanged();
    void filterChanged();
    void searchChanged();
    void progressChanged();
    void previousMessageCountChanged();
    // The key the hints name, or whether holding it works, changed.
    void voiceTypingHintChanged();
    // Scroll the list so this note's card is at its top.
    void scrollToNoteRequested(const QString& noteId);
    // Every row of `notes` is gone and the new rows are about to come.
    void everyRowGone();

private:
    void refresh();
    void countChanged(int count);
    void refreshVoiceTypingHint();

    VirevidState& m_state;
    const SettingsStore& m_settings;
    const VoiceTypingReadiness& m_voiceTyping;
    TimerSource& m_timers;
    MeetingManualStartModel* m_meetingManualStart = nullptr;
    std::unique_ptr<HomeMessageListModel> m_rows;
    std::unique_ptr<HomeSearchFilterModel> m_filtered;
    std::unique_ptr<TimerSource::Timer> m_scrollTimer;
    int m_content = ModelLoading;
    int m_noteCount = 0;
    int m_previousMessageCount = 0;
    bool m_isSearching = false;
    QString m_searchText;
    bool m_searchResultsEmpty = true;
    QString m_fnKeyLabel;
    bool m_fnKeyHintEnabled = false;
    QString m_readySubtitle;
    QString m_quickDictationSubtitle;
};
