# The system speech card.
target_sources(ui PRIVATE
    speechmodels/AppleSpeechModelCardViewModel.h
    speechmodels/AppleSpeechModelCardViewModel.cpp)
