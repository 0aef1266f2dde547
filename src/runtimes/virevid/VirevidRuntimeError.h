#pragma once

#include "core/Error.h"

#include <QCoreApplication>
#include <QStringView>

// The Virevid library is not built into this program. Persistent: nothing
// about the model file is wrong, so it is reported once and never retried
// or answered with a new download.
class VirevidRuntimeError final : public Error {
public:
    enum class Kind { runtimeUnavailable };

    static VirevidRuntimeError runtimeUnavailable(QStringView operation) {
        using namespace Qt::Literals::StringLiterals;
        return VirevidRuntimeError(
            u"runtime_unavailable"_s,
            QCoreApplication::translate("VirevidRuntimeError", "The Virevid speech runtime is not available in this build."),
            u"runtime unavailable: %1 needs the Virevid library, which this build does not include"_s.arg(operation));
    }

    Kind kind() const noexcept { return Kind::runtimeUnavailable; }

private:
    VirevidRuntimeError(QString code, QString userText, QString logDetail)
        : Error(std::move(code), std::move(userText), std::move(logDetail)) {}
};
