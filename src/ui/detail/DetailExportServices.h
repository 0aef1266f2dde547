#pragma once

#include <QStringList>

#include <functional>

class FileOps;
class QWindow;
class SubtitleTranslationExportRuns;

// What a note page's exports use of the application beyond the state and
// the dialogs: the file layer, the translated exports under way, the user's
// languages and the window an export is asked from. Every part may be
// absent. Made once by the application and shared by every page.
struct DetailExportServices {
    // The file layer of the page's writes; none for the system's calls.
    FileOps* files = nullptr;
    // Where translated subtitle exports run, each in its progress window;
    // none: subtitle exports offer no translation.
    SubtitleTranslationExportRuns* translationRuns = nullptr;
    // The user's preferred languages, most preferred first.
    std::function<QStringList()> preferredLanguages;
    // The window that has the keyboard, else the main window; none when
    // neither exists.
    std::function<QWindow*()> keyWindow;
};
