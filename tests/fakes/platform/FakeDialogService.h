#pragma once

#include "platform/dialogs/DialogService.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

// Records every alert, folder panel, file panel and save panel; a test
// answers alerts in order with press(), folder panels with choose() or
// cancelFolderPanel(), file panels with pickFiles() or cancelFilePanel() and
// save panels with saveTo() or cancelSavePanel(); a save panel with an
// accessory takes selectAccessoryItem() as the user's pop-up choice and
// saveAccessoryPanelTo() or cancelAccessoryPanel().
class FakeDialogService final : public DialogService {
public:
    struct Shown {
        AlertSpec alert;
        AlertResponse respond;
        bool answered = false;
    };

    void showAlert(const AlertSpec& alert, AlertResponse onResponse) override {
        m_shown.append({alert, std::move(onResponse), false});
    }

    void chooseFolder(const FolderPanelSpec& panel, FolderResponse onResponse) override {
        m_panels.append({panel, std::move(onResponse), false});
    }

    void chooseFiles(const FilePanelSpec& panel, FilesResponse onResponse) override {
        m_filePanels.append({panel, std::move(onResponse), false});
    }

    void chooseSaveLocation(const SavePanelSpec& panel, SaveResponse onResponse) override {
        m_savePanels.append({panel, std::move(onResponse), false});
    }

    void chooseSaveLocationWithAccessory(const SavePanelSpec& panel, const SavePanelAccessory& accessory,
                                         AccessorySaveResponse onResponse) override {
        m_accessoryPanels.append(
            {panel, accessory, std::move(onResponse), accessory.selectedIndex, panel.proposedFileName, {}, false});
    }

    qsizetype count() const { return m_shown.size(); }
    const AlertSpec& alert(qsizetype index) const { return m_shown.at(index).alert; }
    const AlertSpec& last() const { return m_shown.constLast().alert; }
    // Presses a button of the oldest alert not yet answered.
    void press(int buttonIndex) {
        for (Shown& shown : m_shown) {
            if (shown.answered)
                continue;
            shown.answered = true;
            if (shown.respond)
                shown.respond(buttonIndex);
            return;
        }
        throw std::logic_error("no alert waits for an answer");
    }
    void clear() {
        m_shown.clear();
        m_panels.clear();
        m_filePanels.clear();
        m_savePanels.clear();
        m_accessoryPanels.clear();
    }

    qsizetype folderPanelCount() const { return m_panels.size(); }
    const FolderPanelSpec& lastFolderPanel() const { return m_panels.constLast().panel; }
    // Answers the oldest folder panel not yet answered.
    void choose(const QString& folder) { answerPanel(folder); }
    void cancelFolderPanel() { answerPanel(std::nullopt); }

    qsizetype filePanelCount() const { return m_filePanels.size(); }
    const FilePanelSpec& lastFilePanel() const { return m_filePanels.constLast().panel; }
    // Answers the oldest file panel not yet answered.
    void pickFiles(const QList<QUrl>& files) { answerFilePanel(files); }
    void cancelFilePanel() { answerFilePanel({}); }

    qsizetype savePanelCount() const { return m_savePanels.size(); }
    const SavePanelSpec& lastSavePanel() const { return m_savePanels.constLast().panel; }
    // Answers the oldest save panel not yet answered.
    void saveTo(const QString& path) { answerSavePanel(path); }
    void cancelSavePanel() { answerSavePanel(std::nullopt); }

    // A save panel with an accessory as it stands: what it was opened with,
    // the pop-up's item and the name field now, and every name the
    // accessory put into the name field.
    struct AccessoryPanel {
        SavePanelSpec panel;
        SavePanelAccessory accessory;
        AccessorySaveResponse respond;
        int selectedIndex = 0;
        QString fileName;
        QStringList namesSuggested;
        bool answered = false;
    };
    qsizetype accessoryPanelCount() const { return m_accessoryPanels.size(); }
    const AccessoryPanel& accessoryPanel(qsizetype index) const { return m_accessoryPanels.at(index); }
    const AccessoryPanel& lastAccessoryPanel() const { return m_accessoryPanels.constLast(); }
    // The user types a name into the oldest open accessory panel.
    void typeAccessoryPanelName(const QString& name) { openAccessoryPanel().fileName = name; }
    // The user picks another pop-up item in the oldest open accessory panel:
    // the accessory hears of it with the name field's text, as from the
    // real panel, and a name it gives replaces that text.
    void selectAccessoryItem(int index) {
        AccessoryPanel& panel = openAccessoryPanel();
        if (index == panel.selectedIndex)
            return;
        panel.selectedIndex = index;
        if (!panel.accessory.onSelectionChanged)
            return;
        if (const std::optional<QString> name = panel.accessory.onSelectionChanged(index, panel.fileName)) {
            panel.fileName = *name;
            panel.namesSuggested.append(*name);
        }
    }
    // Answers the oldest open accessory panel with the item selected then.
    void saveAccessoryPanelTo(const QString& path) { answerAccessoryPanel(path); }
    void cancelAccessoryPanel() { answerAccessoryPanel(std::nullopt); }

private:
    AccessoryPanel& openAccessoryPanel() {
        for (AccessoryPanel& panel : m_accessoryPanels) {
            if (!panel.answered)
                return panel;
        }
        throw std::logic_error("no accessory panel waits for an answer");
    }

    void answerAccessoryPanel(std::optional<QString> path) {
        AccessoryPanel& panel = openAccessoryPanel();
        panel.answered = true;
        // The answer may open another panel, which moves this one's record.
        const AccessorySaveResponse respond = panel.respond;
        const int index = panel.selectedIndex;
        if (respond)
            respond(std::move(path), index);
    }

    struct Panel {
        FolderPanelSpec panel;
        FolderResponse respond;
        bool answered = false;
    };

    void answerPanel(std::optional<QString> folder) {
        for (Panel& panel : m_panels) {
            if (panel.answered)
                continue;
            panel.answered = true;
            if (panel.respond)
                panel.respond(std::move(folder));
            return;
        }
        throw std::logic_error("no folder panel waits for an answer");
    }

    struct FilePanel {
        FilePanelSpec panel;
        FilesResponse respond;
        bool answered = false;
    };

    void answerFilePanel(const QList<QUrl>& files) {
        for (FilePanel& panel : m_filePanels) {
            if (panel.answered)
                continue;
            panel.answered = true;
            if (panel.respond)
                panel.respond(files);
            return;
        }
        throw std::logic_error("no file panel waits for an answer");
    }

    struct SavePanel {
        SavePanelSpec panel;
        SaveResponse respond;
        bool answered = false;
    };

    void answerSavePanel(std::optional<QString> path) {
        for (SavePanel& panel : m_savePanels) {
            if (panel.answered)
                continue;
            panel.answered = true;
            if (panel.respond)
                panel.respond(std::move(path));
            return;
        }
        throw std::logic_error("no save panel waits for an answer");
    }

    QList<Shown> m_shown;
    QList<Panel> m_panels;
    QList<FilePanel> m_filePanels;
    QList<SavePanel> m_savePanels;
    QList<AccessoryPanel> m_accessoryPanels;
};
