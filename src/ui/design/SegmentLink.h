#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The links over a transcript's timed lines: a click on the words of a line
// plays from the line's start. The address is the text "segment://" and
// the start time; the note card and the detail page write and read it
// alike.

// "segment://" and the start time in its shortest exact decimal form with at
// least one digit after the point: segment://12.5, segment://0.0,
// segment://1e-05.
QString segmentLinkAddress(double startTime);

// The start time a link names: the text after "segment://" read in full as
// a C-locale decimal number, with no blank before or after it and nothing
// after it; none for any other address, or for a time that is not finite.
// The text is read as it stands, not through QUrl, which takes
// "segment://12.5" for the host 12.0.0.5.
std::optional<double> segmentLinkTime(QStringView address);
