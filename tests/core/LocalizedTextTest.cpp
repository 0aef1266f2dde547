#include "core/LocalizedText.h"

#include "support/PrintTo.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers one key, the way an installed catalogue would.
class OneKeyTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArrayView(context) == "Test" && QByteArrayView(source) == "greeting_title")
            return u"Hallo"_s;
        return {};
    }
    bool isEmpty() const override { return false; }
};

constexpr LocalizedText kGreeting{"Test", "greeting_title", "Title of the greeting", "Hello"};
constexpr LocalizedText kSentence{"Test", "Cannot Quit While Recording", "Alert title"};

} // namespace

TEST(LocalizedText, fallsBackToTheEnglishDefaultInsteadOfTheKey) {
    EXPECT_EQ(kGreeting.text(), u"Hello"_s);
    EXPECT_EQ(kSentence.text(), u"Cannot Quit While Recording"_s);
}

TEST(LocalizedText, prefersAnInstalledTranslation) {
    OneKeyTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(kGreeting.text(), u"Hallo"_s);
    EXPECT_EQ(kSentence.text(), u"Cannot Quit While Recording"_s);
    QCoreApplication::removeTranslator(&translator);
}
