# The speech model card, the card of an earlier release's model folder and
# the picker help.
target_sources(ui PRIVATE
    speechmodels/ModelCardViewModel.h speechmodels/ModelCardViewModel.cpp
    speechmodels/DeprecatedModelCardViewModel.h speechmodels/DeprecatedModelCardViewModel.cpp
    speechmodels/ModelPickerHelpTexts.h speechmodels/ModelPickerHelpTexts.cpp)
