#pragma once

#include <QString>

// "%.1f" as printf writes it in the C locale, for diagnostics lines.
// QString::number rounds exact halves up (12.25 gives 12.3) and snprintf
// follows the process locale's decimal point, which QCoreApplication sets
// from the environment.
QString formatTenths(double value);
