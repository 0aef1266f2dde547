#pragma once

#include <QString>

#include <functional>
#include <optional>

enum class MicrophoneAuthorizationStatus { notDetermined, restricted, denied, authorized };

QString rawText(MicrophoneAuthorizationStatus status);

// Whether this process may open the microphone. `status` never prompts and
// may be read from any thread. `requestAccess` asks the user where the
// platform has a prompt; its answer may come on any thread, late, or (on a
// broken system service) never.
class MicrophoneAuthorization {
public:
    using Answer = std::function<void(bool granted)>;
    virtual ~MicrophoneAuthorization() = default;
    virtual MicrophoneAuthorizationStatus status() const = 0;
    virtual void requestAccess(Answer answer) = 0;
};
