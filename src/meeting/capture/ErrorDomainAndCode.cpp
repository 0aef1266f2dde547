#include "meeting/capture/ErrorDomainAndCode.h"

#include "core/Error.h"

using namespace Qt::Literals::StringLiterals;

QString errorDomainCategory(QStringView domain) {
    // The system stream layer reports its codes under "sck"; the capture's
    // own error types carry their type names as domains. The platform names
    // of the other families are kept so stored receipts read the same.
    if (domain == u"com.apple.ScreenCaptureKit.SCStreamErrorDomain" || domain == u"sck")
        return u"sck"_s;
    if (domain == u"AVFoundationErrorDomain")
        return u"avfoundation"_s;
    if (domain == u"NSCocoaErrorDomain")
        return u"cocoa"_s;
    if (domain == u"NSOSStatusErrorDomain")
        return u"osstatus"_s;
    if (domain == u"NSPOSIXErrorDomain" || domain == u"posix")
        return u"posix"_s;
    if (domain == u"SystemAudioCapture" || domain == u"MeetingCaptureManager" || domain == u"MeetingCoordinator" ||
        domain == u"CaptureError" || domain == u"AudioCaptureError" || domain == u"SystemAudioRestartError" ||
        domain.startsWith(u"Murmurscribe."))
        return u"app"_s;
    return u"other"_s;
}

ErrorDomainAndCode errorDomainAndCode(const std::exception_ptr& error) {
    ErrorDomainAndCode facts{u"unknown"_s, 0};
    visitError(error, [&facts](const std::exception& held) {
        if (const auto* ours = dynamic_cast<const Error*>(&held))
            facts = {ours->errorDomain(), ours->domainCode()};
        else
            facts = {dynamicTypeName(held), 0};
    });
    return facts;
}
