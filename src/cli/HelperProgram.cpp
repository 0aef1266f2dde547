/*
 * Runs one helper command from arguments to exit status: parse, ask the program through
 * LocalApiClient, print. Asking for help goes to `out` and counts as success, while a
 * HelperFailure goes to `err` and decides the exit status itself. Other exceptions pass through.
 */
#include "cli/HelperProgram.h"

#include "api/protocol/ModelRecords.h"
#include "cli/HelperArguments.h"
#include "cli/HelperFailure.h"
#include "cli/HelperOutput.h"
#include "cli/LocalApiClient.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void print(std::FILE* stream, const QString& text) {
    // The size passed on is that of the UTF-8 bytes, which can exceed the number of QChars.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int HelperProgram::run(const QStringList& arguments, const QString& workingFolder, const QString& baseFolder,
                       std::FILE* out, std::FILE* err) {
    try {
        const std::optional<HelperRequest> request = HelperArguments::parse(arguments, workingFolder);
        if (!request) {
            print(out, HelperArguments::usageText());
            return static_cast<int>(HelperExit::success);
        }
        LocalApiClient client(baseFolder);
        QJsonObject params = request->params;
        // The typed name has to become an id first, so this command makes two calls, each with its
        // own time limit: kQuickAnswer for the list, then answerWithin for the selection.
        if (request->method == APIMethod::modelsSelect) {
            const QJsonObject models =
                client.call(APIMethod::modelsList, {}, LocalApiClient::kQuickAnswer, u"models list"_s);
            params = ModelsSelectParams{HelperOutput::modelIdFor(models, request->subject)}.toJson();
        }
        const QJsonObject result = client.call(request->method, params, request->answerWithin, request->command);
        // forResult builds the whole text, or throws, before anything is printed, so a failure
        // leaves `out` untouched.
        print(out, HelperOutput::forResult(*request, result));
        return static_cast<int>(HelperExit::success);
    } catch (const HelperFailure& failure) {
        print(err, u"murmurscribe: "_s + failure.message() + u'\n');
        if (failure.exit() == HelperExit::usage)
            print(err, u'\n' + HelperArguments::usageText());
        return static_cast<int>(failure.exit());
    }
}
