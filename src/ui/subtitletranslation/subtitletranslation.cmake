# The progress window of a translated subtitle export: its view model, which
# also runs the window's translation task.
target_sources(ui PRIVATE
    subtitletranslation/SubtitleTranslationProgressViewModel.h
    subtitletranslation/SubtitleTranslationProgressViewModel.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE subtitletranslation)
