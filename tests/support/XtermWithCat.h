#pragma once

#include "support/TypingTargetProgram.h"

// xterm running `cat` into a file of the test's, as a terminal application
// without AT-SPI. The terminal passes each key on at once (no line editing),
// so the file shows what arrived as it arrives.
class XtermWithCat final : public TypingTargetProgram {
public:
    explicit XtermWithCat(const QString& display) {
        const QString script = QStringLiteral("stty -icanon && : > '%1' && exec cat > '%2'")
                                   .arg(file(QStringLiteral("ready")), file(QStringLiteral("typed")));
        start(display, QStringLiteral("xterm"),
              {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    }
};
