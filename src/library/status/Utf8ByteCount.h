#pragma once

#include <QStringView>

// Whether the text takes more than `limit` bytes in UTF-8, counted without
// encoding it and no further than the answer needs: a note's whole
// transcript is asked about on every read of what the page may do.
bool utf8ByteCountExceeds(QStringView text, qsizetype limit);
