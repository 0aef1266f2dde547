#include "ui/speechmodels/DeprecatedModelCardViewModel.h"

#include "core/Log.h"
#include "platform/workspace/Workspace.h"
#include "ui/speechmodels/ModelCardTexts.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

DeprecatedModelCardViewModel::DeprecatedModelCardViewModel(DeprecatedModel model, FileOps& files,
                                                           Workspace& workspace, std::function<void()> onDeleted,
                                                           QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_files(files), m_workspace(workspace),
      m_onDeleted(std::move(onDeleted)) {}

QString DeprecatedModelCardViewModel::deprecatedLabel() const {
    return ModelCardTexts::kDeprecatedLabel.text();
}

QString DeprecatedModelCardViewModel::deleteHelp() const {
    return ModelCardTexts::kDelete.text();
}

QString DeprecatedModelCardViewModel::showInFinderText() const {
    return ModelCardTexts::kShowInFileManager.text();
}

void DeprecatedModelCardViewModel::deleteModel() {
    // The user sees the outcome in the list the section rebuilds: a folder
    // that could not be removed simply stays listed.
    try {
        m_model.deleteModel(m_files);
    } catch (const std::exception& error) {
        logLine(u"DeprecatedModelCard", u"delete failed id=%1 error=%2"_s.arg(m_model.id, QString::fromUtf8(error.what())));
    }
    // The section may drop this card from its list here, so nothing of it is
    // touched after the call.
    const std::function<void()> onDeleted = m_onDeleted;
    if (onDeleted)
        onDeleted();
}

void DeprecatedModelCardViewModel::showInFinder() {
    m_workspace.openFolder(m_model.directory);
}
