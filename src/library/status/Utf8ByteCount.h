#pragma once

#include <QStringView>

// The length of the text in UTF-8, counted without encoding it.
qsizetype utf8ByteCount(QStringView text);
