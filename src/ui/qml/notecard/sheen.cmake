# The sheen text: its QML, the view under it and the layers it draws.
murmur_qml_files(ui_qml QML_FILES notecard/TranscribingSheenText.qml)
target_sources(ui_qml PRIVATE
    notecard/TranscribingSheenBand.h notecard/TranscribingSheenBand.cpp
    notecard/TranscribingSheenSweepModel.h notecard/TranscribingSheenSweepModel.cpp
    notecard/TranscribingSheenTextLayer.h notecard/TranscribingSheenTextLayer.cpp
    notecard/TranscribingSheenTextView.h notecard/TranscribingSheenTextView.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui_qml PRIVATE notecard)
