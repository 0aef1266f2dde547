// The composition root over the real platform layers: a private home and a
// private sound server, so nothing of the machine's own is touched.
#include "app/ApplicationServices.h"

#include "audio/devices/MicrophoneManager.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Points the process at the temporary home and the daemon while it lives.
class PrivateEnvironment {
public:
    PrivateEnvironment(const QString& home, const QString& pulseServer) {
        for (const char* name : kNames)
            m_saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", home.toUtf8());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qunsetenv(name);
        qputenv("PULSE_SERVER", pulseServer.toUtf8());
    }
    ~PrivateEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                             "XDG_CACHE_HOME", "PULSE_SERVER"};
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

} // namespace

TEST(ApplicationServices, theDeviceRegistryTheStateReadsSeesTheSoundServerAndTheUsersChoice) {
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s,
                               u"module-sine-source source_name=usb-mic"_s}};
    TempDir home;
    PrivateEnvironment environment(home.path(), daemon.server());
    auto settings = std::make_unique<FakeSettingsStore>(QMap<QString, QVariant> {{u"selectedMicrophoneId"_s, u"usb-mic"_s}});

    std::unique_ptr<ApplicationServices> services =
        ApplicationServices::createForLinux(std::move(settings), QCoreApplication::applicationFilePath());
    const MicrophoneSelection& selection = *services->microphones;
    EXPECT_TRUE(spinUntil([&] { return selection.selectedInputDevice().id == u"usb-mic"_s; }))
        << selection.selectedInputDevice().id.toStdString();
    EXPECT_NE(selection.selectedInputDevice().name, AudioInputDevice::automatic().name);
    // Everything goes down again in an order that holds: the registry and
    // the meter before the connection they listen to.
    services.reset();
}
