/*
 * Provides the stage on which recording control's scenarios are played. A scenario builds request
 * functions with recordStart and its siblings, hands them to send(), and then changes the fake
 * backend, moves the clock or cancels. driveRequest stores how each request ended in a RequestEnd
 * that the stage keeps under the request's label. Queued events are run after each send, step of
 * time and cancel, so a scenario can look at the result at once.
 */
#pragma once

#include "api/recordingcontrol/RecordingControl.h"

#include "fakes/api/FakeRecordingControlBackend.h"
#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Recording control's requests on a fake app over virtual time. Names are
// given to notes, so a scenario can say which one a report must carry.

using RecordingControlCall = std::function<QCoro::Task<RecordingControlReport>(RecordingControl&, std::stop_token)>;

// A version 5 UUID is computed from the name, so the same name gives the same id wherever it is
// used and no table of ids is needed.
inline QUuid noteNamed(const QString& name) {
    return QUuid::createUuidV5(QUuid(), name);
}

inline AppRecordingSnapshot appRecording(AppRecordingSnapshot::Kind kind = AppRecordingSnapshot::Kind::recording,
                                         bool paused = false) {
    AppRecordingSnapshot snapshot;
    snapshot.kind = kind;
    snapshot.duration = 5;
    snapshot.isPaused = paused;
    return snapshot;
}

// An empty note name leaves the id unset, which lets a scenario check that a report carries no id.
// The app name is set only in the recording phase.
inline MeetingSnapshot meetingIn(MeetingSnapshot::Phase phase, const QString& noteName = {}) {
    MeetingSnapshot snapshot;
    snapshot.phase = phase;
    if (phase == MeetingSnapshot::Phase::recording)
        snapshot.appName = QStringLiteral("Zoom");
    if (!noteName.isEmpty())
        snapshot.noteID = noteNamed(noteName);
    return snapshot;
}

// Captures the origin by value, because the function runs later, inside send(), when this call's
// arguments are gone.
inline RecordingControlCall recordStart(RecordingControlOrigin origin = RecordingControlOrigin::localAPI) {
    return [origin](RecordingControl& control, std::stop_token stop) { return control.startRecording(origin, stop); };
}
inline RecordingControlCall recordStop(bool wait, RecordingControlOrigin origin = RecordingControlOrigin::localAPI) {
    return [origin, wait](RecordingControl& control, std::stop_token stop) {
        return control.stopRecording(origin, wait, stop);
    };
}
// Pause takes no stop token, so cancelling such a request has no effect on it.
inline RecordingControlCall recordPause() {
    return [](RecordingControl& control, std::stop_token) {
        return control.pauseRecording(RecordingControlOrigin::localAPI);
    };
}
inline RecordingControlCall recordResume() {
    return [](RecordingControl& control, std::stop_token) {
        return control.resumeRecording(RecordingControlOrigin::localAPI);
    };
}
inline RecordingControlCall meetingStart(RecordingControlOrigin origin = RecordingControlOrigin::localAPI) {
    return [origin](RecordingControl& control, std::stop_token stop) { return control.startMeeting(origin, stop); };
}
inline RecordingControlCall meetingStop(bool wait, RecordingControlOrigin origin = RecordingControlOrigin::localAPI) {
    return [origin, wait](RecordingControl& control, std::stop_token stop) {
        return control.stopMeeting(origin, wait, stop);
    };
}

// How a request ended, with the state the report should carry: read as it
// ended, before anything else ran.
struct RequestEnd {
    bool done = false;
    std::optional<RecordingControlReport> report;
    std::exception_ptr error;
    // Comparing this with the status inside the report shows whether the report described the
    // state at its own end.
    RecordingControlStatus status;
};

// Turns both ways of ending into data: a report or a stored exception. Nothing is thrown into the
// event loop, and `end` is shared so that it outlives whichever of the driver and the stage's
// entry goes first.
inline QCoro::Task<> driveRequest(QCoro::Task<RecordingControlReport> request, const RecordingControl* control,
                                  std::shared_ptr<RequestEnd> end) {
    try {
        end->report = co_await std::move(request);
    } catch (...) {
        end->error = std::current_exception();
    }
    end->status = control->currentStatus();
    // Set last, so whoever sees `done` also finds the report or error and the status filled in.
    end->done = true;
}

// Two controls over one fake app (the local API's and the desktop actions'),
// a virtual clock whose timers are the controls' sleeps, and the requests a
// scenario has sent, each with its own stop source. Time moves only in
// advance(), one poll interval at a time, and each step runs what it woke.
struct RecordingControlStage {
    struct Request {
        std::stop_source stop;
        std::shared_ptr<RequestEnd> end = std::make_shared<RequestEnd>();
        QCoro::Task<> driver;
    };

    RecordingControlStage()
        : backend(std::make_shared<FakeRecordingControlBackend>()), control(backend, clock, clock),
          shared(backend, clock, clock) {
        // The defaults play an app that obeys at once; a scenario replaces a handler, or sets it
        // to null, to make the app slow or to make it fail.
        backend->onStartRecording = [this] { backend->app = appRecording(); };
        // The note lands complete, with text, so by default a stop that waits also ends without
        // any time passing.
        backend->onStopRecording = [this] {
            backend->app.reset();
            addNote(QStringLiteral("rec"), true, false);
        };
        // Needs a recording in `app`, as it writes through the optional.
        backend->onPauseRecording = [this] { backend->app->isPaused = true; };
        backend->onResumeRecording = [this] { backend->app->isPaused = false; };
        backend->onStartMeeting = [this] {
            backend->meeting = meetingIn(MeetingSnapshot::Phase::recording, QStringLiteral("meet"));
        };
        backend->onStopMeeting = [this] {
            backend->meeting = meetingIn(MeetingSnapshot::Phase::finishing, QStringLiteral("meet"));
        };
    }

    // Calls still on hold are let go and run to their end here, while the members they use exist.
    ~RecordingControlStage() {
        backend->releaseAll();
        drain();
    }

    // Four passes, so that work queued by one pass can still run in the next before the caller
    // looks.
    static void drain() {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
    }

    // A label must be new within a scenario; using it again would replace the earlier request.
    void send(const QString& label, const RecordingControlCall& call, bool viaShared = false) {
        auto request = std::make_unique<Request>();
        RecordingControl& target = viaShared ? shared : control;
        request->driver = driveRequest(call(target, request->stop.get_token()), &target, request->end);
        requests[label] = std::move(request);
        drain();
    }

    void advance(double seconds) {
        // Rounds instead of truncating, so a product such as 0.3 * 10 cannot lose a step: 0.3
        // gives 3 steps, 19.8 gives 198.
        for (long long step = std::llround(seconds * 10); step > 0; --step) {
            clock.advance(std::chrono::milliseconds(100));
            drain();
        }
    }

    void cancel(const QString& label) {
        requests.at(label)->stop.request_stop();
        drain();
    }

    bool done(const QString& label) const { return requests.at(label)->end->done; }

    // A note that lands in the library now, newest by its time.
    void addNote(const QString& name, bool isRecorded, bool isPending,
                 const QString& text = QStringLiteral("Hello there")) {
        FakeRecordingControlBackend::LibraryNote entry;
        entry.note.id = noteNamed(name);
        // A pending note has no text yet, whatever text was passed in.
        entry.note.text = isPending ? QString() : text;
        entry.note.status = QStringLiteral("normal");
        entry.note.isPending = isPending;
        entry.note.isRecorded = isRecorded;
        entry.createdAt = clock.nowSeconds();
        // Goes to the front, as the list is kept newest first.
        backend->notes.insert(backend->notes.begin(), entry);
    }
    // The note must have been added before; its entry is used without a check.
    void finishNote(const QString& name, const QString& text = QStringLiteral("Hello there")) {
        FakeRecordingControlBackend::LibraryNote* entry = backend->libraryNote(noteNamed(name));
        entry->note.isPending = false;
        entry->note.text = text;
    }

    // Declared first because both controls are built from it.
    FakeClock clock;
    std::shared_ptr<FakeRecordingControlBackend> backend;
    RecordingControl control;
    RecordingControl shared;
    LogCapture log;
    // Declared last, so the requests are destroyed before the controls, the backend and the clock
    // they refer to.
    std::map<QString, std::unique_ptr<Request>> requests;
};
