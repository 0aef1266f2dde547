#pragma once

// A private X server (under Openbox where it is installed) with windows of
// ten `sleep` copies named as applications, each window with a title, a
// class and a process id; every fifth is iconified and the second one is
// active. The meeting window benchmarks read it.

#include "meeting/detection/xcbwindows/NamedSleep.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivateXvfb.h"
#include "support/XcbActiveWindows.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

struct BenchWindowDesktop {
    PrivateXvfb server;
    std::unique_ptr<PrivateOpenbox> windowManager;
    bool managed = false;
    const QString names[10] = {QStringLiteral("chrome"), QStringLiteral("teams"), QStringLiteral("firefox"),
                               QStringLiteral("slack"),  QStringLiteral("zoom"),  QStringLiteral("code"),
                               QStringLiteral("xterm"),  QStringLiteral("nautilus"), QStringLiteral("evince"),
                               QStringLiteral("gimp")};
    std::vector<std::unique_ptr<NamedSleep>> processes;
    std::vector<xcb_window_t> windows;

    BenchWindowDesktop() {
        if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            windowManager = std::make_unique<PrivateOpenbox>(server.display());
        managed = windowManager && windowManager->isReady();
    }

    // False, with a line on stderr, when a copy of sleep did not start.
    bool startProcesses() {
        for (const QString& name : names) {
            processes.push_back(std::make_unique<NamedSleep>(name));
            if (!processes.back()->isRunning()) {
                std::fprintf(stderr, "a copy of sleep did not start\n");
                return false;
            }
        }
        return true;
    }

    // The windows, owned in turn by the processes; `legacyNames` also sets
    // each one's WM_NAME, `activateSecond` makes the second one active.
    void createWindows(XcbActiveWindows& client, int count, bool legacyNames, bool activateSecond) {
        for (int i = 0; i < count; ++i) {
            const size_t owner = size_t(i) % processes.size();
            const xcb_window_t window = client.create(processes[owner]->pid());
            const QByteArray name = names[owner].toUtf8();
            client.setClass(window, name, name);
            client.setText(window, "_NET_WM_NAME", "UTF8_STRING",
                           QStringLiteral("Window %1 of %2 – a title of ordinary length")
                               .arg(i)
                               .arg(names[owner])
                               .toUtf8());
            if (legacyNames)
                client.setText(window, "WM_NAME", "STRING", "Window " + QByteArray::number(i));
            windows.push_back(window);
        }
        if (!managed)
            client.setCardinals(client.root(), "_NET_CLIENT_LIST", "WINDOW", windows);
        for (const xcb_window_t window : windows)
            client.map(window);
        for (size_t i = 0; i < windows.size(); i += 5) {
            if (managed)
                client.sendToWindowManager(windows[i], "WM_CHANGE_STATE", {3});
            else
                client.setAtoms(windows[i], "_NET_WM_STATE", {"_NET_WM_STATE_HIDDEN"});
        }
        if (!activateSecond || windows.size() < 2)
            return;
        if (managed)
            client.sendToWindowManager(windows[1], "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
        else
            client.activate(windows[1]);
    }
};
