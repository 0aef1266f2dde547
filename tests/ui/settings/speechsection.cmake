# The speech model section: its view model over the program's model manager
# on a store in a temporary folder, and its view on the page.
target_sources(settings_tests PRIVATE
    ModelSectionViewModelTest.cpp)
target_sources(settings_tests PRIVATE
    ShippedModelCatalogue.h
    ModelSectionViewTest.cpp)
