#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>

class SettingsStore;

// The chat beside a note's transcript as its page hosts it: the toolbar
// entry, the popover shown while no language model is chosen, whether the
// panel stands in the page, and the panel's width with its resize handle.
// One per note page; the panel's own state is made afresh at each opening
// and belongs to this object. GUI thread.
class AIChatPanelHost final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the note's page")
    Q_PROPERTY(bool entryShown READ entryShown NOTIFY entryShownChanged)
    Q_PROPERTY(bool showAIPanel READ showAIPanel NOTIFY showAIPanelChanged)
    Q_PROPERTY(bool needsModelPopoverVisible READ needsModelPopoverVisible WRITE setNeedsModelPopoverVisible NOTIFY
                   needsModelPopoverVisibleChanged)
    Q_PROPERTY(double chatPanelWidth READ chatPanelWidth NOTIFY chatPanelWidthChanged)
    Q_PROPERTY(QString entrySymbol READ entrySymbol NOTIFY showAIPanelChanged)
    // The panel's view model while it stands in the page; null before the
    // first opening or where the application makes none.
    Q_PROPERTY(QObject* chat READ chat NOTIFY chatChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString needsModelText READ needsModelText CONSTANT)
    Q_PROPERTY(QString needsModelButton READ needsModelButton CONSTANT)
public:
    // What the application gives every note page's chat.
    struct Chats {
        // A language model is chosen, whatever its download state.
        std::function<bool()> modelChosen;
        // A fresh panel state for the note, owned by `owner`; null when
        // there is none.
        std::function<QObject*(QUuid noteId, QObject* owner)> makeChat;
    };
    struct Services {
        // "aiChatPanelWidth".
        SettingsStore& settings;
        Chats chats;
        // The app-wide switch of the chat as the page opens; the page passes
        // each later change to setEntryEnabled.
        bool entryEnabled = true;
        // Asks the main window for its language model page.
        std::function<void()> openLanguageModels;
    };

    static constexpr double kDefaultWidth = 420;
    static constexpr double kMinimumWidth = 300;
    static constexpr double kMaximumWidth = 700;

    AIChatPanelHost(Services services, QUuid noteId, QObject* parent = nullptr);
    ~AIChatPanelHost() override;

    // The stored width as the panel shows it: unclamped, but one that is not
    // a finite number above 0 reads as the default.
    static double storedWidth(const SettingsStore& settings);

    bool entryShown() const { return m_services.entryEnabled; }
    // The app-wide switch changed: the entry follows at once, an open panel
    // stays until its own close, and a popover under a hidden entry closes.
    void setEntryEnabled(bool enabled);
    bool showAIPanel() const { return m_showAIPanel; }
    bool needsModelPopoverVisible() const { return m_needsModelPopoverVisible; }
    // The system's dismissal of the popover clears it.
    void setNeedsModelPopoverVisible(bool visible);
    double chatPanelWidth() const { return m_chatPanelWidth; }
    double dragStartWidth() const { return m_dragStartWidth; }
    QString entrySymbol() const;
    QObject* chat() const { return m_chat; }
    static QString title();
    static QString needsModelText();
    static QString needsModelButton();

    // The toolbar entry: toggles the panel while a model is chosen, else
    // shows the popover and leaves the panel as it is.
    Q_INVOKABLE void pressEntry();
    // The panel's own close action.
    Q_INVOKABLE void closePanel();
    // The popover's button: closes it, then asks for the language model page.
    Q_INVOKABLE void openLanguageModelsFromPopover();
    // The panel's way to the models: the same request, the panel stays.
    Q_INVOKABLE void openLanguageModels();
    // A drag on the handle, by its horizontal travel since it began
    // (positive towards the trailing edge), and its end.
    Q_INVOKABLE void dragChanged(double translation);
    Q_INVOKABLE void dragEnded();

Q_SIGNALS:
    void entryShownChanged();
    void showAIPanelChanged();
    void needsModelPopoverVisibleChanged();
    void chatPanelWidthChanged();
    void chatChanged();

private:
    void setShowAIPanel(bool shown);
    void setChatPanelWidth(double width);

    Services m_services;
    QUuid m_noteId;
    bool m_showAIPanel = false;
    bool m_needsModelPopoverVisible = false;
    double m_chatPanelWidth;
    double m_dragStartWidth;
    QObject* m_chat = nullptr;
};
