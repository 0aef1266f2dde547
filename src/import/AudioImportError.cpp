/*
 * Turns each kind of import failure into its number, snake-case code and English description
 * through one table, from which both the constructor and domainCode read, so the values cannot
 * drift apart.
 */
#include "import/AudioImportError.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct Facts {
    int code;
    const char16_t* snakeCode;
    const char16_t* description;
};

Facts factsOf(AudioImportError::Kind kind) {
    switch (kind) {
    case AudioImportError::Kind::transactionOwnsCompletedFile:
        return {1, u"transaction_owns_completed_file", u"The import transaction already owns a completed file"};
    case AudioImportError::Kind::stagingFileNotCreated:
        return {2, u"staging_file_not_created", u"Could not create the import staging file"};
    case AudioImportError::Kind::emptySource:
        return {3, u"empty_source", u"The selected audio file is empty"};
    case AudioImportError::Kind::sourceNotRegularFile:
        return {6, u"source_not_regular_file", u"The selected file is not a regular file"};
    }
    // Serves only values outside the enumerators; 0 is used by no real kind.
    return {0, u"unknown", u""};
}

} // namespace

// The base class is initialised before m_kind, so the facts are looked up from the parameter. The
// domain is spelled out in the text and has to be kept equal to kDomain.
AudioImportError::AudioImportError(Kind kind)
    : Error(QString::fromUtf16(factsOf(kind).snakeCode), QString::fromUtf16(factsOf(kind).description),
            u"domain=Murmurscribe.AudioImport code=%1"_s.arg(factsOf(kind).code)),
      m_kind(kind) {
    setKindIndex(factsOf(kind).code);
}

QString AudioImportError::errorDomain() const {
    return QString::fromUtf16(kDomain);
}

qint64 AudioImportError::domainCode() const {
    return factsOf(m_kind).code;
}
