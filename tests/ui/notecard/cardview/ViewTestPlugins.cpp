// The static QML plugins the main window's view tests load, imported once per program.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
