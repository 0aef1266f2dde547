/*
 * Keeps the state of the chat's place in a note page and signals each change to the view. A press
 * on the entry either toggles the panel or raises the popover, depending on whether a model is
 * chosen at that moment. Opening the panel makes a new chat object and retires the previous one.
 * The width is read from the settings once, then written back with each drag step.
 */
#include "ui/aichat/AIChatPanelHost.h"

#include "platform/settings/SettingsStore.h"
#include "ui/aichat/AIChatHostTexts.h"
#include "ui/detail/DetailMenuTexts.h"
#include "ui/detail/DetailPageSettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

// The widths are initialised from members declared before them: the stored width needs the
// services, the drag start needs the panel width. Their order in the class matters.
AIChatPanelHost::AIChatPanelHost(Services services, QUuid noteId, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_noteId(noteId),
      m_chatPanelWidth(storedWidth(m_services.settings)),
      m_dragStartWidth(m_chatPanelWidth) {}

AIChatPanelHost::~AIChatPanelHost() = default;

double AIChatPanelHost::storedWidth(const SettingsStore& settings) {
    const double stored = DetailPageSettings::aiChatPanelWidth.read(settings);
    // A panel of no width hides the chat, one of endless width the
    // transcript; neither can be dragged back by a handle the user cannot
    // reach.
    if (!std::isfinite(stored) || stored <= 0)
        return kDefaultWidth;
    return stored;
}

void AIChatPanelHost::setEntryEnabled(bool enabled) {
    if (std::exchange(m_services.entryEnabled, enabled) == enabled)
        return;
    if (!enabled)
        setNeedsModelPopoverVisible(false);
    Q_EMIT entryShownChanged();
}

void AIChatPanelHost::setNeedsModelPopoverVisible(bool visible) {
    if (std::exchange(m_needsModelPopoverVisible, visible) != visible)
        Q_EMIT needsModelPopoverVisibleChanged();
}

QString AIChatPanelHost::entrySymbol() const {
    return m_showAIPanel ? u"sparkles.rectangle.stack.fill"_s : u"sparkles"_s;
}

QString AIChatPanelHost::title() {
    return DetailMenuTexts::kAIChat.text();
}

QString AIChatPanelHost::needsModelText() {
    return AIChatHostTexts::kNeedsModel.text();
}

QString AIChatPanelHost::needsModelButton() {
    return AIChatHostTexts::kNeedsModelButton.text();
}

void AIChatPanelHost::pressEntry() {
    // An unset callback counts as no model chosen; calling an empty std::function would throw.
    if (m_services.chats.modelChosen && m_services.chats.modelChosen())
        setShowAIPanel(!m_showAIPanel);
    else
        setNeedsModelPopoverVisible(true);
}

void AIChatPanelHost::closePanel() {
    setShowAIPanel(false);
}

void AIChatPanelHost::openLanguageModelsFromPopover() {
    setNeedsModelPopoverVisible(false);
    openLanguageModels();
}

void AIChatPanelHost::openLanguageModels() {
    if (m_services.openLanguageModels)
        m_services.openLanguageModels();
}

void AIChatPanelHost::dragChanged(double translation) {
    if (!std::isfinite(translation))
        return;
    // Travel is counted from the drag's start, so it is taken from the width at that time and not
    // from the current one. From 420, a travel of 50 gives 370, and -400 gives 820, held to 700.
    setChatPanelWidth(std::clamp(m_dragStartWidth - translation, kMinimumWidth, kMaximumWidth));
}

void AIChatPanelHost::dragEnded() {
    m_dragStartWidth = m_chatPanelWidth;
}

void AIChatPanelHost::setShowAIPanel(bool shown) {
    if (m_showAIPanel == shown)
        return;
    m_showAIPanel = shown;
    // The handle comes on screen with the panel: its first drag starts from
    // the width shown.
    if (shown)
        m_dragStartWidth = m_chatPanelWidth;
    // Each opening starts the panel's own state afresh; the one before stays
    // until its view, leaving with its slide, has gone.
    if (shown && m_services.chats.makeChat) {
        // The new chat is in place and announced before the old one is handed to deleteLater(), so
        // bindings have moved on by the time it is destroyed.
        QObject* previous = std::exchange(m_chat, m_services.chats.makeChat(m_noteId, this));
        Q_EMIT chatChanged();
        if (previous)
            previous->deleteLater();
    }
    // Comes last, so whoever reacts to the opening already finds the new chat and the drag's
    // starting width.
    Q_EMIT showAIPanelChanged();
}

void AIChatPanelHost::setChatPanelWidth(double width) {
    // Stored even when the width is unchanged; only the signal depends on a change.
    DetailPageSettings::aiChatPanelWidth.write(m_services.settings, width);
    if (std::exchange(m_chatPanelWidth, width) != width)
        Q_EMIT chatPanelWidthChanged();
}
