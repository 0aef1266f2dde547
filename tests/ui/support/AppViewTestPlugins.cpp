// The static QML plugins the application's view tests load (the design kit,
// the views and the view models), imported once per program.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
