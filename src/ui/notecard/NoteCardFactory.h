#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Announcer;
class AudioMetadataFetcher;
class DialogService;
class HomeMessageListModel;
class NoteCardViewModel;
class Pasteboard;
class SettingsStore;
class TimerSource;
class VirevidState;

// Makes the view model of each card the home list shows, owned by the card's
// delegate so that its view state lives exactly as long as the card. GUI
// thread.
class NoteCardFactory final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the main window")
    Q_MOC_INCLUDE("ui/notecard/NoteCardViewModel.h")
public:
    struct Services {
        VirevidState& state;
        TimerSource& timers;
        DialogService& dialogs;
        SettingsStore& settings;
        const HomeMessageListModel& notes;
        AudioMetadataFetcher* audioMetadata = nullptr;
        // Opens the note's detail page, asking it to identify speakers at once or not.
        std::function<void(const QString& noteId, bool identifySpeakers)> showDetail;
        // The application's clipboard; none copies nothing.
        Pasteboard* pasteboard = nullptr;
        // Where the cards' screen-reader announcements go.
        Announcer* announcer = nullptr;
        // Whether the detail page can identify a note's speakers: only where
        // the speaker model can run; otherwise the card's entry is disabled.
        bool identifiesSpeakers = false;
    };

    explicit NoteCardFactory(Services services, QObject* parent = nullptr);

    // The card of a listed note, owned by `owner`; null for a note not listed.
    Q_INVOKABLE NoteCardViewModel* makeCard(const QString& noteId, const QString& highlightText, QObject* owner);
    // A card given up by its delegate (the row went back to the list's pool,
    // or shows another note now) goes once the event that gave it up is done.
    Q_INVOKABLE void releaseCard(NoteCardViewModel* card);

private:
    Services m_services;
};
