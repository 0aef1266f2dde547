# The chat's place on a note's page: the toolbar entry with its popover for
# a missing language model, the resize handle and the panel's slot.
murmur_qml_files(ui_qml QML_FILES
    aichat/AIChatToolbarEntry.qml
    aichat/AIChatNeedsModelPopover.qml
    aichat/AIChatResizeHandle.qml
    aichat/AIChatPanelSlot.qml)
