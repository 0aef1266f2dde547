#include "speakers/DiarizationSystemInfo.h"

#include "diagnostics/BuildProvenance.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// The system's name as os-release gives it: the pretty name first, else the
// name and version, with quotes and escapes read as the format has them.
TEST(DiarizationSystemInfo, namesTheSystemFromOsRelease) {
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {u"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"_s,
         u"Debian GNU/Linux 12 (bookworm)"_s},
        {u"NAME=Fedora\nVERSION_ID=40\n"_s, u"Fedora 40"_s},
        {u"NAME='Arch Linux'\n"_s, u"Arch Linux"_s},
        {u"# PRETTY_NAME=\"commented\"\nVERSION_ID=\"3.19\"\n"_s, u"3.19"_s},
        {u"PRETTY_NAME=\"Say \\\"hi\\\"\"\n"_s, u"Say \"hi\""_s},
        {u"PRETTY_NAME=\"\"\nNAME=Alpine\nVERSION_ID=3.19\n"_s, u"Alpine 3.19"_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(DiarizationSystemInfo::operatingSystemVersionFromOsRelease(c.text), c.expected);
    }
}

// This machine gives an architecture and a memory size, and the version
// texts as they were handed in.
TEST(DiarizationSystemInfo, readsThisMachine) {
    const DiarizationSystemInfo info = DiarizationSystemInfo::read(u"1.0"_s, std::nullopt);
    EXPECT_FALSE(info.runtimeArchitecture.isEmpty());
    EXPECT_GT(info.physicalMemoryBytes, 0u);
    EXPECT_EQ(info.appVersion, u"1.0"_s);
    EXPECT_EQ(info.appBuild, std::nullopt);
}

// The receipt's sources and toolkit revision join the value; without a
// receipt they stay absent, as the receipt records them.
TEST(DiarizationSystemInfo, takesTheSourcesOfTheBuildsReceipt) {
    BuildProvenanceReceipt receipt;
    receipt.sourceCommit = u"abc"_s;
    receipt.sourceTree = u"def"_s;
    receipt.speechToolkitRevision = u"v1"_s;
    const DiarizationSystemInfo with = DiarizationSystemInfo::read(u"1.0"_s, u"1.0"_s).withBuildReceipt(receipt);
    EXPECT_EQ(with.sourceCommit, u"abc"_s);
    EXPECT_EQ(with.sourceTree, u"def"_s);
    EXPECT_EQ(with.speechToolkitRevision, u"v1"_s);
    EXPECT_EQ(with.appVersion, u"1.0"_s);
    const DiarizationSystemInfo without = DiarizationSystemInfo::read(u"1.0"_s, u"1.0"_s).withBuildReceipt(std::nullopt);
    EXPECT_EQ(without.sourceCommit, std::nullopt);
    EXPECT_EQ(without.speechToolkitRevision, std::nullopt);
}
