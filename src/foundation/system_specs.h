#pragma once

// What the machine is: the report bug reports attach, and the memory test that
// decides whether a local language model may run. Nothing is cached: every
// call asks the system again.

#include <QString>

#include <array>
#include <cstdint>

namespace kavro {

enum class ThermalLevel { Normal, Danger, Crisis, NotPublished, Unknown };

struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
};

struct Uptime {
    std::int64_t days = 0, hrs = 0, mins = 0, secs = 0;
};

// Memory by kind, in units of 2^30 bytes.
struct MemoryUsage {
    double free = 0, active = 0, inactive = 0, wired = 0, compressed = 0;
};

// The system-information reader. Each operation falls back as documented
// instead of failing.
class SystemInformation {
public:
    virtual ~SystemInformation() = default;
    [[nodiscard]] virtual OperatingSystemVersion operatingSystemVersion() const = 0;
    [[nodiscard]] virtual Uptime uptime() const = 0;             // all zero when boot time is unknown
    [[nodiscard]] virtual QString machineModel() const = 0;      // empty when unknown
    [[nodiscard]] virtual ThermalLevel thermalLevel() const = 0;
    [[nodiscard]] virtual MemoryUsage memoryUsage() const = 0;
    [[nodiscard]] virtual double physicalMemory() const = 0;     // units of 2^30 bytes
    [[nodiscard]] virtual int logicalCores() const = 0;
    [[nodiscard]] virtual int hardwareCores() const = 0;
    [[nodiscard]] virtual std::array<double, 3> loadAverage() const = 0;
};

// Reads /proc, /sys, sysconf and uname.
class LinuxSystemInformation final : public SystemInformation {
public:
    [[nodiscard]] OperatingSystemVersion operatingSystemVersion() const override;
    [[nodiscard]] Uptime uptime() const override;
    [[nodiscard]] QString machineModel() const override;
    [[nodiscard]] ThermalLevel thermalLevel() const override;
    [[nodiscard]] MemoryUsage memoryUsage() const override;
    [[nodiscard]] double physicalMemory() const override;
    [[nodiscard]] int logicalCores() const override;
    [[nodiscard]] int hardwareCores() const override;
    [[nodiscard]] std::array<double, 3> loadAverage() const override;
};

namespace SystemSpecs {

// Eleven lines joined by line feeds, none at the end.
[[nodiscard]] QString getSystemSpecs(const SystemInformation& system);
// Physical memory of at least 10.0 × 2^30 bytes.
[[nodiscard]] bool hasSufficientMemory(const SystemInformation& system);

// Whole days, hours, minutes and seconds of `seconds`.
[[nodiscard]] Uptime uptimeFromSeconds(std::int64_t seconds);
// The shortest text that reads back as `value`, always with a fractional part ("16.0").
[[nodiscard]] QString formatFloat(double value);

} // namespace SystemSpecs

} // namespace kavro
