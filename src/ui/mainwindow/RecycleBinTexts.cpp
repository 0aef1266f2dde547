#include "ui/mainwindow/RecycleBinTexts.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace RecycleBinTexts {

QString cancelButtonTitle() {
    // Qt's own catalogue carries the desktop's translations of it.
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

QString withNumber(const LocalizedText& format, qint64 number) {
    return format.text().replace(u"%d"_s, QString::number(number));
}

} // namespace RecycleBinTexts
