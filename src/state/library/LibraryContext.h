#pragma once

class Clock;
class MeetingLibraryServices;
class NoteWorkControl;
class TimerSource;
class TranscriptStorage;
class VirevidState;

// What the library's operations on the app-wide state work with. Everything
// outlives the operations; GUI thread.
struct LibraryContext {
    VirevidState& state;
    TranscriptStorage& storage;
    MeetingLibraryServices& meetings;
    NoteWorkControl& work;
    Clock& clock;
    TimerSource& timers;
};
