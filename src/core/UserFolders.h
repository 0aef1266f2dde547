#pragma once

#include <QString>

// The per-user folders of the XDG base directory rules that both the program
// and its command-line helper must find alike.
namespace UserFolders {

// "$XDG_STATE_HOME/<name>", by default "~/.local/state/<name>".
QString stateFolder(const QString& applicationName);
// $XDG_RUNTIME_DIR; the state folder where the session has none (a
// container, a plain su): never a fixed name in the shared /tmp.
QString runtimeFolder(const QString& applicationName);

} // namespace UserFolders
