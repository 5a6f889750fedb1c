#include "settings_test_fixture.h"

#include "platform/desktop_picture.h"
#include "ui/design/text_style.h"

#include <QEvent>
#include <QVBoxLayout>

namespace kavro::test {
namespace {

class PreviewStandIn final : public QLabel {
public:
    PreviewStandIn() {
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(107, 149, 255));
        colours.setColor(QPalette::WindowText, Qt::white);
        setPalette(colours);

        refresh();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange)
            refresh();
        return QLabel::event(event);
    }

private:
    void refresh() {
        setFont(textFont(TextStyle::header2, textSize(*this)));
        setText(QStringLiteral("File Over App\n") + displayName(textSize(*this)));
    }
};

} // namespace

std::unique_ptr<QWidget> makePreviewStandIn() {
    return std::make_unique<PreviewStandIn>();
}

PostedNotifications::PostedNotifications(AppNotifications& notifications) {
    QObject::connect(&notifications, &AppNotifications::posted, &m_context,
                     [this](const QString& name, const QVariant& object) {
                         m_posted.append({name, object});
                     });
}

int PostedNotifications::count(const QString& name) const {
    return static_cast<int>(std::count_if(m_posted.begin(), m_posted.end(),
                                          [&name](const auto& posted) { return posted.first == name; }));
}

QList<QVariant> PostedNotifications::objects(const QString& name) const {
    QList<QVariant> found;
    for (const auto& posted : m_posted) {
        if (posted.first == name)
            found.append(posted.second);
    }
    return found;
}

SettingsFixture::SettingsFixture(const QString& folder)
    : defaults(std::make_unique<UserDefaults>(folder + QStringLiteral("/settings.json"))) {
    defaults->registerAppDefaults();
    appearance =
        std::make_unique<AppearanceManager>(*defaults, std::make_shared<FixedDesktopPicture>(std::nullopt));
    database =
        std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, folder + QStringLiteral("/documents"), {}});
}

SettingsFixture::~SettingsFixture() = default;

SettingsEnvironment SettingsFixture::environment() {
    SettingsEnvironment environment;
    environment.defaults = defaults.get();
    environment.notifications = &notifications;
    environment.appearance = appearance.get();
    environment.system = &system;
    environment.urlOpener = &opener;
    environment.danger = {.defaults = defaults.get(),
                          .notifications = &notifications,
                          .authentication = nullptr,
                          .database = database.get(),
                          .vectorStore = nullptr,
                          .captureEvent = {}};
    environment.previewCard = makePreviewStandIn;
    return environment;
}

} // namespace kavro::test
