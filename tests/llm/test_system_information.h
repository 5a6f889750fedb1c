#pragma once

// A machine whose physical memory the test chooses; everything else reads as
// an ordinary machine.

#include "foundation/system_specs.h"

namespace kavro::test {

class TestSystemInformation final : public SystemInformation {
public:
    explicit TestSystemInformation(double memoryInGiB = 16.0)
        : memory(memoryInGiB) {}

    double memory; // units of 2^30 bytes

    [[nodiscard]] OperatingSystemVersion operatingSystemVersion() const override { return {12, 0, 0}; }
    [[nodiscard]] Uptime uptime() const override { return {}; }
    [[nodiscard]] QString machineModel() const override { return QStringLiteral("test"); }
    [[nodiscard]] ThermalLevel thermalLevel() const override { return ThermalLevel::Normal; }
    [[nodiscard]] MemoryUsage memoryUsage() const override { return {}; }
    [[nodiscard]] double physicalMemory() const override { return memory; }
    [[nodiscard]] int logicalCores() const override { return 8; }
    [[nodiscard]] int hardwareCores() const override { return 4; }
    [[nodiscard]] std::array<double, 3> loadAverage() const override { return {0, 0, 0}; }
};

} // namespace kavro::test
