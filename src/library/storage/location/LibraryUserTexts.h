#pragma once

#include "core/LocalizedText.h"

#include <QString>

class DialogService;
class FileOps;

// What the user reads about the library folder: the save-failure notice, the
// folder picker's texts, the path as the settings show it, the explanation
// of a refused Documents folder and the notice of a refused library folder.

inline constexpr LocalizedText kRecordingSaveFailed{"TranscriptStorage", "recording_save_failed",
                                                    "Recording ownership persistence failed",
                                                    "Recording could not be saved"};
inline constexpr LocalizedText kStorageReconnectTitle{"TranscriptStorage", "storage_reconnect_title",
                                                      "Reconnect storage folder", "Reconnect the storage folder"};
inline constexpr LocalizedText kSelectDirectoryTitle{"TranscriptStorage", "transcript_select_directory_title",
                                                     "Select Directory", "Select Folder"};
inline constexpr LocalizedText kSelectDirectoryMessage{"TranscriptStorage", "transcript_select_directory_message",
                                                       "Choose where to save transcripts",
                                                       "Choose where to save transcripts"};
inline constexpr LocalizedText kStorageContainerRefused{
    "TranscriptStorage", "storage_container_refused",
    "Storage folder picker: the chosen folder is inside the App Store version's container",
    "This folder belongs to an earlier edition of Murmurscribe. Choose another folder."};
inline constexpr LocalizedText kStorageFolderRefused{
    "TranscriptStorage", "storage_folder_refused",
    "Storage folder picker: the chosen folder is a system or temporary folder, or cannot be written",
    "This folder cannot hold your transcripts: it is a system or temporary folder, or you cannot write to it. "
    "Choose another folder."};
inline constexpr LocalizedText kLibraryFolderRefusedTitle{
    "TranscriptStorage", "library_folder_refused_title",
    "Alert title at start-up: the library folder in the settings is not used",
    "Murmurscribe is using its default library folder"};
inline constexpr LocalizedText kLibraryFolderRefusedMessage{
    "TranscriptStorage", "library_folder_refused_message",
    "Alert text at start-up; %1 is the library folder in the settings",
    "The library folder in your settings, %1, cannot hold your transcripts: it is a system or temporary folder, "
    "or you cannot write to it. Until you choose another folder in the storage settings, your transcripts are kept "
    "in the Murmurscribe folder in your Documents folder."};
inline constexpr LocalizedText kOk{"TranscriptStorage", "ok", "OK", "OK"};
inline constexpr LocalizedText kNoDirectory{"TranscriptStorage", "transcript_no_directory", "Not set", "Not set"};
inline constexpr LocalizedText kDocumentsAccessDeniedTitle{"TranscriptStorage", "documents_access_denied_title",
                                                           "Alert title: the Documents folder cannot be opened",
                                                           "Murmurscribe cannot open your Documents folder"};
inline constexpr LocalizedText kDocumentsAccessDeniedMessage{
    "TranscriptStorage", "documents_access_denied_message",
    "Alert text: how to give the Documents folder its permissions back",
    "Your transcripts are kept in the Murmurscribe folder inside your Documents folder, and access to it was "
    "refused. Give your user account read and write permission on that folder again, for example in the folder's "
    "properties in your file manager, then open Murmurscribe again."};
inline constexpr LocalizedText kDocumentsAccessDeniedDismiss{"TranscriptStorage", "documents_access_denied_dismiss",
                                                             "Alert button: close the explanation", "OK"};

// "Recording could not be saved", with " — " and the reconnect text when the
// library folder needs reconnecting.
QString recordingSaveFailureMessage(bool reconnect);

// The library folder as the user reads it: the "Not set" text for an empty
// path; "~" in place of the home folder for the home folder itself and the
// paths inside it (a sibling whose name merely begins with the home folder's
// name is no such path); any other path in full.
QString libraryPathDisplayText(const QString& path, const QString& homePath);

// The chosen folder when it carries the library's name (any letter case),
// else the library-named folder inside it.
QString resolveLibraryFolderChoice(const QString& chosenFolder, const QString& folderName, const QString& homePath,
                                   FileOps& ops);

bool isInsideDocumentsFolder(const QString& path, const QString& documentsPath);

// The explanation of a refused Documents folder, with one dismiss button.
void showDocumentsAccessDeniedAlert(DialogService& dialogs);

// Why the library folder of the settings is not used; `shownPath` as the
// settings show it.
void showLibraryFolderRefusedAlert(DialogService& dialogs, const QString& shownPath);

// Linux has no privacy pane for folders; the permissions are the file
// system's own, which the alert explains. Only logs.
void openFilesAndFoldersPrivacySettings();
