# A reply's light Markdown: the view and the helper that lays it into the
# view's document.
murmur_qml_files(ui_qml QML_FILES aichat/SimpleMarkdownText.qml)
target_sources(ui_qml PRIVATE aichat/SimpleMarkdownTextDocument.h aichat/SimpleMarkdownTextDocument.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui_qml PRIVATE aichat)
