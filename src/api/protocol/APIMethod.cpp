/*
 * Translates methods to wire names and back through a single table, so both directions agree as
 * long as each method has one row.
 */
#include "api/protocol/APIMethod.h"

#include "api/protocol/RecordJson.h"

#include <utility>

namespace {

// A method added to the enum also needs a row here and a size of 17. Raising the size without the
// row compiles, but leaves a last entry that pairs status with an empty name.
constexpr std::array<std::pair<APIMethod, QStringView>, 16> kMethodNames{{
    {APIMethod::status, u"status"},
    {APIMethod::historyList, u"history.list"},
    {APIMethod::historySearch, u"history.search"},
    {APIMethod::historyGet, u"history.get"},
    {APIMethod::modelsList, u"models.list"},
    {APIMethod::modelsSelect, u"models.select"},
    {APIMethod::languageList, u"language.list"},
    {APIMethod::languageSelect, u"language.select"},
    {APIMethod::transcribe, u"transcribe"},
    {APIMethod::recordStart, u"record.start"},
    {APIMethod::recordStop, u"record.stop"},
    {APIMethod::recordPause, u"record.pause"},
    {APIMethod::recordResume, u"record.resume"},
    {APIMethod::meetingStart, u"meeting.start"},
    {APIMethod::meetingStop, u"meeting.stop"},
    {APIMethod::speakersRun, u"speakers.run"},
}};

} // namespace

QString apiMethodName(APIMethod method) { return RecordJson::rawValueIn(kMethodNames, method); }

std::optional<APIMethod> apiMethodFromName(QStringView name) { return RecordJson::valueIn(kMethodNames, name); }
