# The languages popovers of the model cards.
target_sources(ui PRIVATE
    speechmodels/ModelLanguagesTexts.h
    speechmodels/ModelLanguageRowsModel.h
    speechmodels/ModelLanguageRowsModel.cpp
    speechmodels/ModelLanguagesPopoverViewModel.h
    speechmodels/ModelLanguagesPopoverViewModel.cpp
    speechmodels/ModelLanguageBenchmarkPopoverViewModel.h
    speechmodels/ModelLanguageBenchmarkPopoverViewModel.cpp
    speechmodels/AppleSpeechLanguagesPopoverViewModel.h
    speechmodels/AppleSpeechLanguagesPopoverViewModel.cpp)
