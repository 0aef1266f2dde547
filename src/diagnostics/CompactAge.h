#pragma once

#include <QString>

// An age as the diagnostics report prints it: whole seconds below a minute
// ("45s"), then whole minutes ("1m"), hours ("2h") and days ("3d"), each
// truncated. Negative ages print as "0s", as does an age that is not a number.
QString formatCompactAge(double seconds);
