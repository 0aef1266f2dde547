#pragma once

#include <QString>
#include <QStringView>

// Unicode normal forms through ICU, whose tables the text rules' regular
// expressions and character properties share. A text ICU cannot normalise
// comes back unchanged.
QString normalizedNFC(QStringView text);
QString normalizedNFD(QStringView text);
QString normalizedNFKC(QStringView text);
