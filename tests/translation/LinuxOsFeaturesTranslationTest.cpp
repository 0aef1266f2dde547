#include "platform/os/LinuxOsFeatures.h"

#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// PATH set for the test's length, restored after.
class ScopedSearchPath {
public:
    explicit ScopedSearchPath(const QString& path) : m_saved(qgetenv("PATH")) { qputenv("PATH", path.toUtf8()); }
    ~ScopedSearchPath() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// Features written before the translation gate existed.
class GatesBeforeTranslation final : public OsFeatures {
public:
    bool meetingCaptureAvailable() const override { return true; }
    bool systemSpeechAnalyzerAvailable() const override { return true; }
    bool qwen3ASRSystemSupported() const override { return true; }
};

} // namespace

// The translation gate is on exactly where an apertium program is on PATH.
TEST(LinuxOsFeatures, opensTheTranslationGateOnlyWithApertiumOnThePath) {
    TempDir withApertium;
    TempDir withoutApertium;
    ASSERT_TRUE(QFile::link(QStringLiteral(APERTIUM_STAND_IN_PATH), withApertium.file(u"apertium"_s)));
    {
        const ScopedSearchPath path(withoutApertium.path());
        EXPECT_FALSE(LinuxOsFeatures().translationAvailable());
    }
    {
        const ScopedSearchPath path(withoutApertium.path() + u':' + withApertium.path());
        EXPECT_TRUE(LinuxOsFeatures().translationAvailable());
    }
    // Layers that do not name the gate answer it closed.
    EXPECT_FALSE(GatesBeforeTranslation().translationAvailable());
}
