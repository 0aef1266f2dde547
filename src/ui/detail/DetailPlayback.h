#pragma once

// The detail page's player as the page's keys, menus and lifecycle drive
// it. The page keeps the playback flags and position; the player acts on
// them and reports back through the page. GUI thread.
class DetailPlayback {
public:
    virtual ~DetailPlayback() = default;

    // Reveals the player and plays the note's audio from `seconds`.
    virtual void playFromTime(double seconds) = 0;
    virtual void resumePlayback() = 0;
    virtual void pausePlayback() = 0;
    // Moves the running player to `seconds`.
    virtual void seekPlayer(double seconds) = 0;
    virtual void stopPlaybackTimer() = 0;
    virtual void loadAudioDuration() = 0;
    virtual void restorePlaybackState() = 0;
    virtual void savePlaybackState() = 0;
    // Stops and releases the player, and clears the app's record of this note
    // playing.
    virtual void finishPlaybackStop() = 0;
    // Starts the floating player's delayed hide, or cancels a pending one.
    virtual void schedulePlayerHide() = 0;
    virtual void cancelPlayerHide() = 0;
    // The user turned the scroll wheel somewhere in the page's window.
    virtual void followScrollMonitor() = 0;
};

// Where the page has no player yet: nothing plays.
class NullDetailPlayback final : public DetailPlayback {
public:
    void playFromTime(double) override {}
    void resumePlayback() override {}
    void pausePlayback() override {}
    void seekPlayer(double) override {}
    void stopPlaybackTimer() override {}
    void loadAudioDuration() override {}
    void restorePlaybackState() override {}
    void savePlaybackState() override {}
    void finishPlaybackStop() override {}
    void schedulePlayerHide() override {}
    void cancelPlayerHide() override {}
    void followScrollMonitor() override {}
};
