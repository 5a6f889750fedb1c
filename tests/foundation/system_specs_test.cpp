#include "foundation/system_specs.h"

#include <gtest/gtest.h>

using namespace kavro;

namespace {

class FakeSystem final : public SystemInformation {
public:
    OperatingSystemVersion operatingSystemVersion() const override { return {12, 7, 0}; }
    Uptime uptime() const override { return up; }
    QString machineModel() const override { return QStringLiteral("ThinkPad X1"); }
    ThermalLevel thermalLevel() const override { return ThermalLevel::NotPublished; }
    MemoryUsage memoryUsage() const override { return {1.5, 4.25, 2.0, 0.5, 0.0}; }
    double physicalMemory() const override { return memory; }
    int logicalCores() const override { return 8; }
    int hardwareCores() const override { return 4; }
    std::array<double, 3> loadAverage() const override { return {1.52, 1.61, 1.7}; }

    double memory = 16.0;
    Uptime up = SystemSpecs::uptimeFromSeconds(2 * 86400 + 5 * 3600 + 7 * 60 + 9);
};

TEST(SystemSpecs, ReportHasElevenLinesInTheirFormats) {
    FakeSystem system;
    const QString report = SystemSpecs::getSystemSpecs(system);
    EXPECT_FALSE(report.endsWith('\n'));
    const QStringList lines = report.split('\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], "System Version: OperatingSystemVersion(majorVersion: 12, minorVersion: 7, patchVersion: 0)");
    EXPECT_EQ(lines[1], "Uptime: (days: 2, hrs: 5, mins: 7, secs: 9)");
    EXPECT_EQ(lines[2], "Model: ThinkPad X1");
    EXPECT_EQ(lines[3], "Thermal State: NotPublished");
    EXPECT_EQ(lines[4], "=== Memory ===");
    EXPECT_EQ(lines[5], "Memory Usage: (free: 1.5, active: 4.25, inactive: 2.0, wired: 0.5, compressed: 0.0)");
    EXPECT_EQ(lines[6], "Hardware Memory: 16.0");
    EXPECT_EQ(lines[7], "=== CPU ==");
    EXPECT_EQ(lines[8], "Logical Cores: 8");
    EXPECT_EQ(lines[9], "Hardware Cores: 4");
    EXPECT_EQ(lines[10], "Load: [1.52, 1.61, 1.7]");
}

TEST(SystemSpecs, UnknownBootTimeShowsZeros) {
    FakeSystem system;
    system.up = {};
    EXPECT_TRUE(SystemSpecs::getSystemSpecs(system).contains("Uptime: (days: 0, hrs: 0, mins: 0, secs: 0)"));
}

TEST(SystemSpecs, MemoryTestAtTenGibibytes) {
    FakeSystem system;
    for (const auto& [memory, sufficient] : std::vector<std::pair<double, bool>>{
             {16.0, true}, {10.0, true}, {9.99, false}, {8.0, false}, {0.0, false}}) {
        system.memory = memory;
        EXPECT_EQ(SystemSpecs::hasSufficientMemory(system), sufficient) << memory;
    }
}

TEST(SystemSpecs, FloatsInShortestFormWithAFraction) {
    const std::vector<std::pair<double, QString>> cases{
        {16.0, "16.0"}, {0.1, "0.1"}, {100.0, "100.0"}, {15.625, "15.625"}, {0.0, "0.0"}, {1e-05, "1e-05"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(SystemSpecs::formatFloat(value), text) << value;
}

TEST(SystemSpecs, ThisMachineAnswers) {
    LinuxSystemInformation system;
    EXPECT_GT(system.physicalMemory(), 0.0);
    EXPECT_GE(system.logicalCores(), system.hardwareCores() > 0 ? 1 : 0);
    EXPECT_GE(system.hardwareCores(), 1);
    const auto up = system.uptime();
    EXPECT_LT(up.hrs, 24);
    EXPECT_EQ(SystemSpecs::getSystemSpecs(system).split('\n').size(), 11);
}

} // namespace
