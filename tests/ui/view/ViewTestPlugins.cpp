// The static QML plugins every view test loads, imported once per program.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
