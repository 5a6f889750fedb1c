#include "ui/shell/appearance_manager.h"
#include "ui/shell/corner_helper.h"
#include "ui/shell/shell_texts.h"

#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "platform/desktop_picture.h"
#include "storage/sql_database.h"

#include "support/test_support.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace kavro {
namespace {

using test::await;

// Log lines of one test.
class LevelledLogLines final : public LogSink {
public:
    void write(const LogRecord& record) override {
        const std::lock_guard lock(m_mutex);
        m_records.append({record.level, record.message});
    }
    // How often `line` was logged at `level`; lines that start with it count.
    [[nodiscard]] int count(int level, const QString& line) const {
        const std::lock_guard lock(m_mutex);
        return int(std::count_if(m_records.cbegin(), m_records.cend(), [&](const auto& record) {
            return record.first == level && record.second.startsWith(line);
        }));
    }

private:
    mutable std::mutex m_mutex;
    QList<std::pair<int, QString>> m_records;
};

// Answers with a fixed file and counts the questions.
class CountingDesktopPicture final : public DesktopPicture {
public:
    explicit CountingDesktopPicture(std::optional<QString> file)
        : m_file(std::move(file)) {}
    QCoro::Task<std::optional<QString>> pictureFile() override {
        ++asked;
        co_return m_file;
    }
    int asked = 0;

private:
    std::optional<QString> m_file;
};

class AppearanceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::addSink(logs);
        Log::setMaximumLevel(LogLevel::kTrace);
    }
    void TearDown() override { Log::removeSink(logs); }

    // A picture of 400 × 200: red with a blue top-right quarter by quarter corner.
    QString writePicture() const {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter painter(&image);
        painter.fillRect(QRect(300, 0, 100, 50), QColor(0, 0, 255));
        painter.end();
        const QString path = folder.filePath("desktop.png");
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Builds a manager and waits for its start-up sampling to end.
    std::unique_ptr<AppearanceManager> start(std::shared_ptr<DesktopPicture> picture,
                                             std::optional<QSize> display = QSize(400, 200)) {
        auto manager =
            std::make_unique<AppearanceManager>(defaults, std::move(picture), [display] { return display; });
        QSignalSpy sampled(manager.get(), &AppearanceManager::sampled);
        test::waitUntil([&] { return sampled.count() == 1; });
        return manager;
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("settings.json")};
    std::shared_ptr<LevelledLogLines> logs = std::make_shared<LevelledLogLines>();
};

TEST_F(AppearanceManagerTest, WithoutTheScreenQuestionNothingIsSampled) {
    auto picture = std::make_shared<CountingDesktopPicture>(writePicture());
    auto manager = start(picture);
    EXPECT_EQ(picture->asked, 0);
    EXPECT_EQ(manager->averageDesktopColor(), QColor::fromRgbF(0.25f, 0.38f, 0.7f));
    EXPECT_EQ(logs->count(LogLevel::kDetail, QString::fromLatin1(ShellTexts::retrievingAverageColor)), 1);
}

TEST_F(AppearanceManagerTest, SamplesTheCornerOfTheDesktopPicture) {
    defaults.setHasAskedForScreen(true);
    auto manager = start(std::make_shared<CountingDesktopPicture>(writePicture()));
    EXPECT_EQ(manager->averageDesktopColor(), QColor(0, 0, 255));
    EXPECT_EQ(logs->count(LogLevel::kCompletion, QString::fromLatin1(ShellTexts::gotAverageColor)), 1);
}

TEST_F(AppearanceManagerTest, NoDesktopPictureKeepsTheColourAndSaysSoOnce) {
    defaults.setHasAskedForScreen(true);
    auto manager = start(std::make_shared<CountingDesktopPicture>(std::nullopt));
    EXPECT_EQ(manager->averageDesktopColor(), AppearanceManager::initialDesktopColor());
    EXPECT_EQ(logs->count(LogLevel::kLifecycle, QString::fromLatin1(ShellTexts::noDesktopPicture)), 1);
    EXPECT_EQ(logs->count(LogLevel::kFailure, QString::fromLatin1(ShellTexts::failedToGetAverageColor)), 0);
}

TEST_F(AppearanceManagerTest, FailuresKeepTheColourAndAreLogged) {
    defaults.setHasAskedForScreen(true);
    QFile broken(folder.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const std::pair<const char*, std::optional<QSize>> cases[] = {{"unreadable picture", QSize(400, 200)},
                                                                  {"no display", std::nullopt}};
    for (const auto& [name, display] : cases) {
        auto manager = start(std::make_shared<CountingDesktopPicture>(broken.fileName()), display);
        EXPECT_EQ(manager->averageDesktopColor(), AppearanceManager::initialDesktopColor()) << name;
    }
    EXPECT_EQ(logs->count(LogLevel::kFailure, QString::fromLatin1(ShellTexts::failedToGetAverageColor)), 2);
    EXPECT_EQ(logs->count(LogLevel::kFailure, QString::fromLatin1(ShellTexts::displayNotAvailable)), 1);
}

TEST_F(AppearanceManagerTest, TextSizeFollowsItsSetting) {
    auto manager = start(std::make_shared<FixedDesktopPicture>(std::nullopt));
    EXPECT_EQ(manager->textSize(), TextSize::medium) << "unset";
    QSignalSpy changed(manager.get(), &AppearanceManager::textSizeChanged);
    manager->setTextSize(TextSize::large);
    EXPECT_EQ(defaults.value(ViewKey::textSize), QVariant(2));
    EXPECT_EQ(changed.count(), 1);
    defaults.setValue(ViewKey::textSize, 0); // the settings window writes the same key
    EXPECT_EQ(manager->textSize(), TextSize::small);
    EXPECT_EQ(changed.count(), 2);
    defaults.setValue(ViewKey::textSize, 7);
    EXPECT_EQ(manager->textSize(), TextSize::medium) << "an unknown stored value";
}

TEST_F(AppearanceManagerTest, ThemesInTheirStoredOrder) {
    auto manager = start(std::make_shared<FixedDesktopPicture>(std::nullopt));
    QStringList ids;
    for (const ThemeFile& theme : manager->themes())
        ids.append(theme.id());
    EXPECT_EQ(ids, (QStringList{"Pink", "Purple", "Blue", "Green", "Orange"}));

    // A stored colour of any integer picks a theme, never out of range.
    const std::pair<qint64, const char*> picks[] = {{0, "Pink"},
                                                    {4, "Orange"},
                                                    {5, "Pink"},
                                                    {7, "Blue"},
                                                    {-1, "Orange"},
                                                    {-5, "Pink"},
                                                    {-6, "Orange"},
                                                    {std::numeric_limits<qint64>::min(), "Blue"},
                                                    {std::numeric_limits<qint64>::max(), "Blue"}};
    for (const auto& [stored, id] : picks)
        EXPECT_EQ(manager->theme(stored).id(), QString::fromLatin1(id)) << stored;
}

// The theme of a new summary: the one after the newest stored summary's.
TEST_F(AppearanceManagerTest, ThemeOfANewSummary) {
    auto manager = start(std::make_shared<FixedDesktopPicture>(std::nullopt));
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const auto summary = [&](qint64 theme, int minutes) {
        Summary s;
        s.setThemeColor(theme);
        s.setDate(start.addSecs(minutes * 60));
        s.setUserModificationDate(s.date());
        return s;
    };
    struct Row {
        const char* name;
        QList<Summary> stored;
        qint64 theme;
    };
    const Row rows[] = {
        {"emptyGivesPink", {}, 0},
        {"afterOrangeComesPink", {summary(4, 0)}, 0},
        {"theNewestDecidesNotTheOlder", {summary(0, 0), summary(1, 1), summary(2, 5)}, 3},
        {"theLatestDateNotTheLastStored", {summary(2, 10), summary(3, 0)}, 3},
        {"aNegativeStoredColour", {summary(-1, 0)}, 0},
        {"aColourOutOfRange", {summary(13, 0)}, 4},
    };
    for (const Row& row : rows) {
        QTemporaryDir dir;
        SQLDatabase database(SQLDatabaseOptions{false, dir.path(), {}});
        if (!row.stored.isEmpty())
            await(database.saveSummaries(row.stored));
        EXPECT_EQ(await(manager->getThemeID(database)), row.theme) << row.name;
    }
}

TEST(CornerHelper, CornerIsAQuarterByAQuarterAtTheTopRight) {
    const std::pair<QSize, QRect> cases[] = {
        {QSize(1000, 800), QRect(750, 0, 250, 200)},
        {QSize(1001, 800), QRect(751, 0, 250, 200)},
        {QSize(1920, 1080), QRect(1440, 0, 480, 270)},
        {QSize(3, 3), QRect(3, 0, 0, 0)},
    };
    for (const auto& [display, corner] : cases)
        EXPECT_EQ(CornerHelper::cornerRect(display), corner) << display.width() << "x" << display.height();
}

TEST(CornerHelper, AveragesEveryPixel) {
    // Half black, half white stripes with a translucent row: the mean of each channel.
    QImage image(4, 2, QImage::Format_RGBA8888);
    image.fill(Qt::black);
    image.setPixelColor(0, 0, QColor(255, 255, 255));
    image.setPixelColor(1, 0, QColor(255, 255, 255));
    image.setPixelColor(2, 0, QColor(255, 0, 0));
    image.setPixelColor(3, 0, QColor(0, 0, 255, 0));
    const std::optional<QColor> mean = CornerHelper::averageColor(image);
    ASSERT_TRUE(mean);
    EXPECT_EQ(mean->red(), 96);   // (255 * 3) / 8 = 95.6
    EXPECT_EQ(mean->green(), 64); // (255 * 2) / 8 = 63.75
    EXPECT_EQ(mean->blue(), 96);
    EXPECT_EQ(mean->alpha(), 223); // (255 * 7) / 8 = 223.1
    EXPECT_FALSE(CornerHelper::averageColor(QImage()));
}

TEST(CornerHelper, ThePictureCoversTheDisplayCentred) {
    // A wide picture on a square display: its middle is shown, the sides are cut.
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QPainter painter(&picture);
    painter.fillRect(QRect(100, 0, 100, 100), Qt::blue);
    painter.end();
    const QImage shown = CornerHelper::fillDisplay(picture, QSize(100, 100));
    EXPECT_EQ(shown.size(), QSize(100, 100));
    EXPECT_EQ(CornerHelper::cornerColor(picture, QSize(100, 100)), QColor(Qt::blue));
    EXPECT_THROW((void)CornerHelper::cornerColor(QImage(), QSize(100, 100)), CHError);
}

} // namespace
} // namespace kavro
