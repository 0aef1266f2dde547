target_sources(ui PRIVATE
    speechmodels/ModelSectionTexts.h
    speechmodels/ModelSectionViewModel.h
    speechmodels/ModelSectionViewModel.cpp)
