#pragma once

#include "meeting/detection/MeetingEvidenceCollector.h"
#include "meeting/detection/XcbMeetingWindowSource.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class ProcApplicationWatcher;
class SoundServerMicrophoneUse;

// The program's evidence capture over this machine: the running
// applications of the /proc watcher, the windows and the frontmost
// application of the X display, and the sound server's microphone use with
// its recorders traced through /proc.
//
// The process's evidence collector is never destroyed and runs on past a
// capture it gave up on, so what a capture reads must not die with the
// composition root: the capture holds a share of each source and of the
// watcher's published state (never the watcher, a GUI-thread object), and
// times itself on the system clock.
namespace SystemMeetingEvidence {

// Window owners named as the watcher names applications: a process of an
// executable its last poll saw gets that executable's identifier (this
// application's own executable, the mapping table, else the desktop entry's
// id) and name (the desktop entry's Name, else the file name), so that a
// browser window's owner is the name the running browsers are listed by.
// An executable newer than the last poll gets the mapping table's
// identifier and no name (the window reader then takes the file name).
// `ownProcessID` is always `ownBundleIdentifier`. The functions hold the
// watcher's published state, not the watcher, and answer from any thread.
MeetingProcessNaming processNaming(const ProcApplicationWatcher& watcher, qint32 ownProcessID,
                                   const QString& ownBundleIdentifier);

// The capture the detector hands the evidence collector. `windows` serves
// as both the window list and the frontmost application, `microphone` as
// the default input's use and, through /proc, the microphone processes.
// The microphone listing leaves out `ownProcessID` and
// `ownBundleIdentifier` (in the program, this process and its desktop id).
//
// What the capture holds is released on the thread that built it: the last
// share can drop on the collector's worker, and the sound server's device
// table keeps a Qt object of the GUI thread.
MeetingEvidenceCollector::Capture capture(const ProcApplicationWatcher& watcher,
                                          std::shared_ptr<const XcbMeetingWindowSource> windows,
                                          std::shared_ptr<SoundServerMicrophoneUse> microphone,
                                          qint32 ownProcessID, QString ownBundleIdentifier);

} // namespace SystemMeetingEvidence
