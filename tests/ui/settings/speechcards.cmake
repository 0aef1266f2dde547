# The speech model cards, their trailing controls, the cards of earlier
# releases' folders and the picker help.
target_sources(settings_tests PRIVATE
    ModelCardSlotControlsTest.cpp
    ModelCardRig.h
    ModelCardViewModelTest.cpp
    ModelCardViewTest.cpp
    DeprecatedModelCardTest.cpp)
