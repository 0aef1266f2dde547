pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The main window's content: the sidebar beside the chosen page, the detail
// page of a note over the home page, and the drop target over all of it.
// While the onboarding is due it shows in place of everything else.
Item {
    id: root
    required property MainWindowViewModel viewModel
    required property RecordingControlsViewModel recording
    required property ModelLoadingViewModel modelLoading
    required property ImportAdmissionViewModel importAdmission
    required property SettingsPageFactory settingsPages
    required property VocabularyPageFactory vocabularyPages
    required property ShortcutsPageFactory shortcutsPages
    required property LLMModelsPageFactory llmPages
    objectName: "contentView"

    // Escape that no field, editor or popup of the page took leaves the
    // page as its Back does.
    Keys.onEscapePressed: event => event.accepted = root.viewModel.goBack()

    // While the welcome covers the window nothing of the layout shows: it
    // is made as the welcome ends, so that the first screen makes only the
    // welcome.
    ComponentHost {
        objectName: "mainLayoutHost"
        anchors.fill: parent
        active: !root.viewModel.showOnboarding
        component: Component {
            Item {
                SidebarView {
                    id: sidebar
                    width: 220
                    height: parent.height
                    viewModel: root.viewModel.sidebar
                    feedbackModel: root.viewModel.sidebarFeedback
                    updateBadgeModel: root.viewModel.sidebarUpdateBadge
                    modelSwitcherModel: root.viewModel.sidebarModelSwitcher
                }

                Rectangle {
                    id: pageArea
                    objectName: "pageArea"
                    anchors.left: sidebar.right
                    anchors.right: parent.right
                    height: parent.height
                    color: Design.colors.appBackground

                    ComponentHost {
                        id: page
                        objectName: "pageHost"
                        anchors.fill: parent
                        visible: !root.viewModel.showsDetail
                        component: {
                            switch (root.viewModel.selectedPage) {
                            case MainWindowViewModel.Home: return homePage
                            case MainWindowViewModel.Vocabulary: return vocabularyPage
                            case MainWindowViewModel.Shortcuts: return shortcutsPage
                            case MainWindowViewModel.Settings: return settingsPage
                            case MainWindowViewModel.Ai: return llmPage
                            default: return unavailablePage
                            }
                        }
                        // Each page but the very first fades in, rising a little.
                        transform: Translate {
                            id: rise
                        }
                        onLoaded: {
                            if (!root.viewModel.hasAppeared)
                                return
                            entrance.restart()
                        }
                        ParallelAnimation {
                            id: entrance
                            NumberAnimation { target: page; property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutQuad }
                            NumberAnimation {
                                target: rise
                                property: "y"
                                from: Design.reduceMotion ? 0 : 6
                                to: 0
                                duration: 180
                                easing.type: Easing.OutQuad
                            }
                        }
                    }

                    ComponentHost {
                        objectName: "detailHost"
                        anchors.fill: parent
                        active: root.viewModel.showsDetail && root.viewModel.detailPage !== null
                        // Another note's page while one shows keeps its view, which
                        // takes the new model.
                        source: "../detail/DetailedTranscriptionView.qml"
                        boundProperties: ({viewModel: () => root.viewModel.detailPage})
                    }
                }

                // Back from a note's page, the keyboard returns to the list,
                // on that note's card. The page's model is gone by then, so
                // its note is kept while it shows.
                Connections {
                    id: backToList
                    property string noteOfShownPage: ""
                    target: root.viewModel
                    function onDetailChanged() {
                        if (root.viewModel.showsDetail) {
                            if (root.viewModel.detailPage)
                                backToList.noteOfShownPage = root.viewModel.detailPage.noteId
                            return
                        }
                        (page.item as HomePage)?.focusList(backToList.noteOfShownPage)
                        backToList.noteOfShownPage = ""
                    }
                }
            }
        }
    }

    // The welcome covers the whole window while it is due, and fades out
    // when it ends; its view goes with it.
    ComponentHost {
        id: welcome
        objectName: "onboardingHost"
        anchors.fill: parent
        active: root.viewModel.onboarding !== null && (root.viewModel.showOnboarding || fadeOut.running)
        opacity: root.viewModel.showOnboarding ? 1 : 0
        focus: root.viewModel.showOnboarding
        Behavior on opacity {
            NumberAnimation { id: fadeOut; duration: 350; easing.type: Easing.OutQuad }
        }
        source: "../onboarding/OnboardingView.qml"
        boundProperties: ({viewModel: () => root.viewModel.onboarding})
    }

    ImportDropArea {
        anchors.fill: parent
        viewModel: root.importAdmission
        showOnboarding: root.viewModel.showOnboarding
    }

    Component {
        id: homePage
        HomePage {
            viewModel: root.viewModel
            recording: root.recording
            modelLoading: root.modelLoading
            importAdmission: root.importAdmission
        }
    }
    // The pages the window does not start on are files of their own, made
    // when first shown (see ComponentHost). Each visit makes the page and its
    // view model anew; the holder owns the view model, so leaving the page
    // drops both.
    Component {
        id: settingsPage
        ComponentHost {
            id: settingsHolder
            objectName: "settingsPageHolder"
            source: "../settings/SettingsContentView.qml"
            initialProperties: ({viewModel: () => root.settingsPages.makePage(settingsHolder, false)})
        }
    }
    Component {
        id: vocabularyPage
        ComponentHost {
            id: vocabularyHolder
            objectName: "vocabularyPageHolder"
            source: "VocabularyContentView.qml"
            initialProperties: ({viewModel: () => root.vocabularyPages.makePage(vocabularyHolder)})
        }
    }
    Component {
        id: shortcutsPage
        ComponentHost {
            id: shortcutsHolder
            objectName: "shortcutsPageHolder"
            source: "../shortcuts/ShortcutsContentView.qml"
            initialProperties: ({viewModel: () => root.shortcutsPages.makePage(shortcutsHolder)})
        }
    }
    Component {
        id: llmPage
        ComponentHost {
            id: llmHolder
            objectName: "llmPageHolder"
            source: "../llm/LLMModelsView.qml"
            initialProperties: ({viewModel: () => root.llmPages.makePage(llmHolder)})
        }
    }
    Component {
        id: unavailablePage
        Item {
            Text {
                anchors.centerIn: parent
                text: root.viewModel.sidebar.unavailablePageText
                color: Design.colors.secondaryText
                font.pixelSize: 14
            }
        }
    }
}
