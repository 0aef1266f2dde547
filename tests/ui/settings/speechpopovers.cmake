# The languages popovers and the system speech card.
target_sources(settings_tests PRIVATE
    ModelLanguagesPopoverViewModelTest.cpp)
target_sources(settings_tests PRIVATE
    AppleSpeechModelCardViewModelTest.cpp)
target_sources(settings_tests PRIVATE
    AppleSpeechModelCardPocketSphinxTest.cpp)
target_sources(settings_tests PRIVATE
    ModelLanguagesPopoverViewTest.cpp)
