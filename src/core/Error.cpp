/*
 * Turns held exceptions into text for users and logs. Both readers go through visitError and then
 * use dynamic_cast to tell an Error from other exceptions; the value set beforehand stands when
 * nothing readable is held.
 */
#include "core/Error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

QString errorUserDescription(const std::exception_ptr& error, const QString& fallback) {
    QString description = fallback;
    visitError(error, [&description](const std::exception& held) {
        const auto* ours = dynamic_cast<const Error*>(&held);
        const QString read = ours ? ours->userText() : QString::fromUtf8(held.what());
        // A text of spaces alone counts as unreadable and leaves the fallback in place.
        if (!read.trimmed().isEmpty())
            description = read;
    });
    return description;
}

QString errorLogValue(const std::exception_ptr& error) {
    QString value = QStringLiteral("unknown");
    visitError(error, [&value](const std::exception& held) {
        value = dynamicTypeName(held);
        if (const auto* ours = dynamic_cast<const Error*>(&held))
            value += QStringLiteral(" code=") + ours->code() + QLatin1Char(' ') + ours->logDetail();
    });
    return value;
}

QString dynamicTypeName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as deleter; the QString copies the
    // name before the buffer goes.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

// typeid looks through the reference, so a derived error gets its own name here.
QString Error::errorDomain() const {
    return dynamicTypeName(*this);
}
