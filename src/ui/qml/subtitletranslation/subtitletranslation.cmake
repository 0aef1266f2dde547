# The progress window of a translated subtitle export: its views and the
# windows made of them.
murmur_qml_files(ui_qml
    QML_FILES
        subtitletranslation/SubtitleTranslationProgressView.qml
        subtitletranslation/SubtitleTranslationProgressWindow.qml)
target_sources(ui_qml PRIVATE
    subtitletranslation/QuickSubtitleTranslationProgressWindows.h
    subtitletranslation/QuickSubtitleTranslationProgressWindows.cpp)
