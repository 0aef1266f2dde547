# The chat's place on a note's page: the toolbar entry with its popover for
# a missing language model, the resize handle and the panel's slot.
qt_target_qml_sources(ui_qml QML_FILES
    aichat/AIChatToolbarEntry.qml
    aichat/AIChatNeedsModelPopover.qml
    aichat/AIChatResizeHandle.qml
    aichat/AIChatPanelSlot.qml)
