#include "ui/mainwindow/RecycleBinTexts.h"

#include <QCoreApplication>

namespace RecycleBinTexts {

QString cancelButtonTitle() {
    // Qt's own catalogue carries the desktop's translations of it.
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace RecycleBinTexts
