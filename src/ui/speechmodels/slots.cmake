# The trailing controls every speech model card ends in.
target_sources(ui PRIVATE
    speechmodels/ModelCardTexts.h
    speechmodels/ModelCardSlotTexts.h
    speechmodels/ModelCardSlotTexts.cpp)
