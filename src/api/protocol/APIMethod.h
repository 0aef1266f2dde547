/*
 * Names the methods of the local API as an enum, lists them for loops over all of them, and
 * declares the translation to and from wire names.
 */
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The sixteen methods, by their wire names (exact, case-sensitive).
enum class APIMethod {
    status,
    historyList,
    historySearch,
    historyGet,
    modelsList,
    modelsSelect,
    languageList,
    languageSelect,
    transcribe,
    recordStart,
    recordStop,
    recordPause,
    recordResume,
    meetingStart,
    meetingStop,
    speakersRun,
};

// The size is deduced from the entries, so a method left out here causes no compile error; it is
// just skipped by code that walks the list. Add new methods here as well as to the enum and the
// name table.
inline constexpr std::array kAllAPIMethods{
    APIMethod::status,        APIMethod::historyList,    APIMethod::historySearch, APIMethod::historyGet,
    APIMethod::modelsList,    APIMethod::modelsSelect,   APIMethod::languageList,  APIMethod::languageSelect,
    APIMethod::transcribe,    APIMethod::recordStart,    APIMethod::recordStop,    APIMethod::recordPause,
    APIMethod::recordResume,  APIMethod::meetingStart,   APIMethod::meetingStop,   APIMethod::speakersRun,
};

QString apiMethodName(APIMethod method);
std::optional<APIMethod> apiMethodFromName(QStringView name);
