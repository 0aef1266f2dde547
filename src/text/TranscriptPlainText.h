#pragma once

#include <QString>
#include <QStringView>

// Timestamped lines ("[start --> end] text", an optional "Speaker: " before
// the text) reduced to their bare text, one output line per kept line. Lines
// are cut at "\n" only, so a carriage return stays inside its line; blank
// lines and lines that are exactly "(silence)" (blanks around it aside) are
// dropped; a line without "]" is kept untouched.
QString plainTextFromTimestampedText(QStringView text);
