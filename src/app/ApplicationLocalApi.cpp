#include "app/ApplicationLocalApi.h"

#include "api/LocalApiInstance.h"
#include "api/SymlinkLocalAPIHelperInstaller.h"
#include "api/protocol/LocalApiPaths.h"
#include "api/server/LocalApiServerControl.h"
#include "app/AppInfo.h"
#include "app/ApplicationServices.h"
#include "core/LinuxFileOps.h"

#include <QCoreApplication>

void makeApplicationLocalApiServer(ApplicationServices& services) {
    // argv[0] as the program was started, which clients may run again.
    auto server = std::make_unique<LocalApiServerControl>(
        LocalApiInstance::forThisProcess(QCoreApplication::arguments().value(0), AppInfo::shortVersion()),
        *services.settings, LinuxFileOps::shared(), LocalAPI::baseFolder());
    // The sync outlives nothing it captures: the paths are copied, the
    // file layer is the process's own.
    const SymlinkLocalAPIHelperInstaller::Paths helperPaths = SymlinkLocalAPIHelperInstaller::pathsForApplication();
    server->setHelperCopySync(
        [helperPaths] { SymlinkLocalAPIHelperInstaller::syncHelperCopy(helperPaths, LinuxFileOps::shared()); });
    services.localApiServer = server.get();
    services.localApi = std::move(server);
    services.localApiHelperInstaller = std::make_unique<SymlinkLocalAPIHelperInstaller>(helperPaths);
}
