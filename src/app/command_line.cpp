#include "app/command_line.h"

#include "app/command_answers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kavro {

namespace {

constexpr QLatin1StringView kAddressScheme{"kavro:"};

// QGuiApplication's and QApplication's own options: those that take a value,
// and those that stand alone.
constexpr std::array kQtOptionsWithValue{
    QLatin1StringView("platform"),        QLatin1StringView("platformpluginpath"),
    QLatin1StringView("platformtheme"),   QLatin1StringView("plugin"),
    QLatin1StringView("qwindowgeometry"), QLatin1StringView("qwindowicon"),
    QLatin1StringView("qwindowtitle"),    QLatin1StringView("session"),
    QLatin1StringView("display"),         QLatin1StringView("geometry"),
    QLatin1StringView("style"),           QLatin1StringView("stylesheet"),
    QLatin1StringView("qmljsdebugger"),   QLatin1StringView("dialogs"),
    QLatin1StringView("fontengine"),
};
constexpr std::array kQtFlags{
    QLatin1StringView("reverse"),
    QLatin1StringView("widgetcount"),
    QLatin1StringView("nograb"),
    QLatin1StringView("dograb"),
};

template <std::size_t N>
bool contains(const std::array<QLatin1StringView, N>& names, QStringView name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

CommandLineRequest refusal(const QString& problem) {
    return {.action = CommandLineRequest::Action::refuse,
            .address = {},
            .problem = problem,
            .qtPlatform = {},
            .qtDisplay = {}};
}

// What the arguments hold of Qt's options, or why they are not Kavro's or Qt's.
struct QtOptions {
    std::optional<QString> problem;
    QString platform; // -platform's value
    QString display;  // -display's value
};

QtOptions readQtOptions(const QStringList& arguments) {
    QtOptions options;
    const auto refuse = [&options](const QString& problem) {
        options.problem = problem;
        return options;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0 && argument.startsWith(kAddressScheme))
            continue;
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1StringView("-") ||
            argument == QLatin1StringView("--"))
            return refuse(QStringLiteral("unexpected argument '%1'").arg(argument));
        QStringView name = QStringView(argument).mid(argument.startsWith(QLatin1StringView("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueGiven = equals >= 0;
        if (valueGiven)
            name = name.left(equals);
        if (contains(kQtFlags, name) && !valueGiven)
            continue;
        if (!contains(kQtOptionsWithValue, name))
            return refuse(QStringLiteral("unknown option '%1'").arg(argument));
        if (!valueGiven && i + 1 >= arguments.size())
            return refuse(QStringLiteral("option '%1' needs a value").arg(argument));
        const QString value =
            valueGiven ? QStringView(argument).mid(argument.indexOf(QLatin1Char('=')) + 1).toString()
                       : arguments[++i];
        if (name == QLatin1StringView("platform"))
            options.platform = value;
        else if (name == QLatin1StringView("display"))
            options.display = value;
    }
    return options;
}

} // namespace

CommandLineRequest parseCommandLine(const QStringList& arguments) {
    std::vector<std::string> local;
    local.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments)
        local.push_back(argument.toStdString());
    switch (commandAnswer({local.begin(), local.end()})) {
    case CommandAnswer::help:
        return {.action = CommandLineRequest::Action::showHelp,
                .address = {},
                .problem = {},
                .qtPlatform = {},
                .qtDisplay = {}};
    case CommandAnswer::version:
        return {.action = CommandLineRequest::Action::showVersion,
                .address = {},
                .problem = {},
                .qtPlatform = {},
                .qtDisplay = {}};
    case CommandAnswer::none:
        break;
    }
    const QtOptions qtOptions = readQtOptions(arguments);
    if (qtOptions.problem)
        return refusal(*qtOptions.problem);
    if (!arguments.isEmpty() && arguments.front().startsWith(kAddressScheme))
        return {.action = CommandLineRequest::Action::forwardAddress,
                .address = arguments.front(),
                .problem = {},
                .qtPlatform = {},
                .qtDisplay = {}};
    return {.action = CommandLineRequest::Action::run,
            .address = {},
            .problem = {},
            .qtPlatform = qtOptions.platform,
            .qtDisplay = qtOptions.display};
}

} // namespace kavro
