#include "platform/linux/gsettings_desktop_picture.h"

#include <QCoro/QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>

namespace kavro::platform::linux_desktop {

namespace {

constexpr std::chrono::seconds kReadLimit{5};
const QString kSchema = QStringLiteral("org.gnome.desktop.background");
const QString kInterfaceSchema = QStringLiteral("org.gnome.desktop.interface");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kPictureUri = QStringLiteral("picture-uri");
const QString kPictureUriDark = QStringLiteral("picture-uri-dark");

// One `gsettings get` value; none when the tool fails.
QCoro::Task<std::optional<QString>> readSetting(QString program, QString schema, QString key) {
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("get"), schema, key});
    // Each awaited task is named: g++ 12 may destroy temporaries of a co_await expression twice.
    auto start = qCoro(process).start(QIODevice::ReadOnly, kReadLimit);
    if (!co_await start)
        co_return std::nullopt;
    auto finish = qCoro(process).waitForFinished(kReadLimit);
    if (!co_await finish || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return std::nullopt;
    co_return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

GsettingsDesktopPicture::GsettingsDesktopPicture(QString program)
    : m_program(std::move(program)) {}

std::optional<QString> GsettingsDesktopPicture::fileFromValue(const QString& value) {
    QString text = value.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        text = text.mid(1, text.size() - 2);
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text);
    const QString path =
        url.isLocalFile() ? url.toLocalFile() : (text.startsWith(QLatin1Char('/')) ? text : QString());
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return std::nullopt;
    return file.absoluteFilePath();
}

QCoro::Task<std::optional<QString>> GsettingsDesktopPicture::pictureFile() {
    // A missing tool is found out here: a process that fails to start would
    // only be noticed when its start wait runs out.
    const QString program = QFileInfo(m_program).isAbsolute()
                                ? (QFileInfo(m_program).isExecutable() ? m_program : QString())
                                : QStandardPaths::findExecutable(m_program);
    if (program.isEmpty())
        co_return std::nullopt;
    auto readScheme = readSetting(program, kInterfaceSchema, kColorScheme);
    const std::optional<QString> scheme = co_await readScheme;
    if (scheme && scheme->contains(QStringLiteral("prefer-dark"))) {
        auto readDark = readSetting(program, kSchema, kPictureUriDark);
        const auto dark = co_await readDark;
        if (dark) {
            if (auto file = fileFromValue(*dark))
                co_return file;
        }
    }
    auto readLight = readSetting(program, kSchema, kPictureUri);
    const auto light = co_await readLight;
    co_return light ? fileFromValue(*light) : std::nullopt;
}

} // namespace kavro::platform::linux_desktop
