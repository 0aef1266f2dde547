#pragma once

#include "fakes/platform/FakeDialogService.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "ui/mainwindow/MainWindowFixture.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QList>
#include <QUrl>

#include <memory>

// The sidebar over the app-wide state and fakes: the page shown held here
// as the main window holds it, the notes a test adds, a library that moves
// notes to the recycle bin, and the web pages the version link opened.
struct SidebarFixture {
    SidebarFixture() {
        harness.library.recycle = [this](const QList<std::shared_ptr<Message>>& recycled) {
            for (const auto& note : recycled)
                note->setIsDeleted(true);
            state->refreshMessageIndexCaches();
            return !recycled.isEmpty();
        };
    }

    SidebarViewModel& makeSidebar(SidebarAbout about = {}) {
        if (!about.openWebPage)
            about.openWebPage = [this](const QUrl& url) { openedPages.append(url); };
        sidebar = std::make_unique<SidebarViewModel>(SidebarViewModel::Services{
            *state, dialogs, {[this] { return page; }, [this](NavigationItem item) { setPage(item); }},
            std::move(about), nullptr});
        return *sidebar;
    }
    // As the main window does: the page changes, then the sidebar is told.
    void setPage(NavigationItem item) {
        page = item;
        ++pageWrites;
        if (sidebar)
            sidebar->selectedItemChanged();
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeDialogService dialogs;
    StateNotes notes{*state};
    NavigationItem page = NavigationItem::home;
    int pageWrites = 0;
    QList<QUrl> openedPages;
    std::unique_ptr<SidebarViewModel> sidebar;
};
