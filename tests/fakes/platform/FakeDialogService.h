#pragma once

#include "platform/dialogs/DialogService.h"

#include <QList>
#include <QUrl>

#include <stdexcept>

// Records every alert, folder panel, file panel and save panel; a test
// answers alerts in order with press(), folder panels with choose() or
// cancelFolderPanel(), file panels with pickFiles() or cancelFilePanel() and
// save panels with saveTo() or cancelSavePanel().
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

private:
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
};
