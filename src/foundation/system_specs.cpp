#include "foundation/system_specs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QSysInfo>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace kavro {

namespace {

constexpr double kGibibyte = 1073741824.0;
constexpr double kMinimumLocalModelMemory = 10.0;

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Values of /proc/meminfo in kB, by field name.
QHash<QString, double> memInfo() {
    QHash<QString, double> fields;
    const QStringList lines = readText(QStringLiteral("/proc/meminfo")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString value = line.mid(colon + 1).trimmed().section(QLatin1Char(' '), 0, 0);
        fields.insert(line.left(colon), value.toDouble());
    }
    return fields;
}

QString thermalName(ThermalLevel level) {
    switch (level) {
    case ThermalLevel::Normal:
        return QStringLiteral("Normal");
    case ThermalLevel::Danger:
        return QStringLiteral("Danger");
    case ThermalLevel::Crisis:
        return QStringLiteral("Crisis");
    case ThermalLevel::NotPublished:
        return QStringLiteral("NotPublished");
    case ThermalLevel::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

} // namespace

OperatingSystemVersion LinuxSystemInformation::operatingSystemVersion() const {
    // Debian keeps its point release in /etc/debian_version ("12.7"); other systems
    // give at least the major version through os-release.
    QString version = readText(QStringLiteral("/etc/debian_version"));
    if (!version.contains(QRegularExpression(QStringLiteral("^\\d"))))
        version = QSysInfo::productVersion();
    const QStringList parts = version.split(QLatin1Char('.'));
    OperatingSystemVersion result;
    result.majorVersion = parts.value(0).toInt();
    result.minorVersion = parts.value(1).toInt();
    result.patchVersion = parts.value(2).toInt();
    return result;
}

Uptime LinuxSystemInformation::uptime() const {
    const QStringList lines = readText(QStringLiteral("/proc/stat")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("btime "))) {
            const qint64 bootTime = line.mid(6).trimmed().toLongLong();
            if (bootTime > 0)
                return SystemSpecs::uptimeFromSeconds(QDateTime::currentSecsSinceEpoch() - bootTime);
        }
    }
    return {};
}

QString LinuxSystemInformation::machineModel() const {
    return readText(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
}

ThermalLevel LinuxSystemInformation::thermalLevel() const {
    // Linux publishes temperatures and trip points per zone, not a level: the hottest
    // zone against its own "critical" and "hot"/"passive" trips gives one.
    const QDir thermal(QStringLiteral("/sys/class/thermal"));
    const QStringList zones = thermal.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::System);
    if (zones.isEmpty())
        return ThermalLevel::NotPublished;
    ThermalLevel level = ThermalLevel::Normal;
    bool anyReading = false;
    for (const QString& zone : zones) {
        const QString base = thermal.filePath(zone);
        bool ok = false;
        const double temperature = readText(base + QStringLiteral("/temp")).toDouble(&ok);
        if (!ok)
            continue;
        anyReading = true;
        for (int trip = 0; trip < 16; ++trip) {
            const QString type = readText(base + QStringLiteral("/trip_point_%1_type").arg(trip));
            if (type.isEmpty())
                break;
            const double limit = readText(base + QStringLiteral("/trip_point_%1_temp").arg(trip)).toDouble();
            if (limit <= 0 || temperature < limit)
                continue;
            if (type == QLatin1String("critical"))
                level = ThermalLevel::Crisis;
            else if ((type == QLatin1String("hot") || type == QLatin1String("passive")) &&
                     level != ThermalLevel::Crisis)
                level = ThermalLevel::Danger;
        }
    }
    return anyReading ? level : ThermalLevel::Unknown;
}

MemoryUsage LinuxSystemInformation::memoryUsage() const {
    const auto fields = memInfo();
    const auto gib = [&](const char* name) { return fields.value(QString::fromLatin1(name)) * 1024.0 / kGibibyte; };
    MemoryUsage usage;
    usage.free = gib("MemFree");
    usage.active = gib("Active");
    usage.inactive = gib("Inactive");
    usage.wired = gib("Unevictable");
    usage.compressed = gib("Zswap");
    return usage;
}

double LinuxSystemInformation::physicalMemory() const {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<double>(pages) * static_cast<double>(pageSize) / kGibibyte;
}

int LinuxSystemInformation::logicalCores() const {
    return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

int LinuxSystemInformation::hardwareCores() const {
    QSet<QString> cores;
    QString physicalId;
    const QStringList lines = readText(QStringLiteral("/proc/cpuinfo")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString key = line.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (key == QLatin1String("physical id"))
            physicalId = value;
        else if (key == QLatin1String("core id"))
            cores.insert(physicalId + QLatin1Char('/') + value);
    }
    return cores.isEmpty() ? logicalCores() : static_cast<int>(cores.size());
}

std::array<double, 3> LinuxSystemInformation::loadAverage() const {
    std::array<double, 3> load{0, 0, 0};
    if (::getloadavg(load.data(), 3) != 3)
        return {0, 0, 0};
    return load;
}

namespace SystemSpecs {

Uptime uptimeFromSeconds(std::int64_t seconds) {
    if (seconds < 0)
        return {};
    Uptime uptime;
    uptime.days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    uptime.hrs = rest / 3600;
    rest %= 3600;
    uptime.mins = rest / 60;
    uptime.secs = rest % 60;
    return uptime;
}

QString formatFloat(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    const double magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16))
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString getSystemSpecs(const SystemInformation& system) {
    const OperatingSystemVersion os = system.operatingSystemVersion();
    const Uptime up = system.uptime();
    const MemoryUsage memory = system.memoryUsage();
    const auto load = system.loadAverage();
    const QStringList lines{
        QStringLiteral("System Version: OperatingSystemVersion(majorVersion: %1, minorVersion: %2, patchVersion: %3)")
            .arg(os.majorVersion)
            .arg(os.minorVersion)
            .arg(os.patchVersion),
        QStringLiteral("Uptime: (days: %1, hrs: %2, mins: %3, secs: %4)")
            .arg(up.days)
            .arg(up.hrs)
            .arg(up.mins)
            .arg(up.secs),
        QStringLiteral("Model: ") + system.machineModel(),
        QStringLiteral("Thermal State: ") + thermalName(system.thermalLevel()),
        QStringLiteral("=== Memory ==="),
        QStringLiteral("Memory Usage: (free: %1, active: %2, inactive: %3, wired: %4, compressed: %5)")
            .arg(formatFloat(memory.free), formatFloat(memory.active), formatFloat(memory.inactive),
                 formatFloat(memory.wired), formatFloat(memory.compressed)),
        QStringLiteral("Hardware Memory: ") + formatFloat(system.physicalMemory()),
        QStringLiteral("=== CPU =="),
        QStringLiteral("Logical Cores: %1").arg(system.logicalCores()),
        QStringLiteral("Hardware Cores: %1").arg(system.hardwareCores()),
        QStringLiteral("Load: [%1, %2, %3]").arg(formatFloat(load[0]), formatFloat(load[1]), formatFloat(load[2])),
    };
    return lines.join(QLatin1Char('\n'));
}

bool hasSufficientMemory(const SystemInformation& system) {
    return system.physicalMemory() >= kMinimumLocalModelMemory;
}

} // namespace SystemSpecs

} // namespace kavro
