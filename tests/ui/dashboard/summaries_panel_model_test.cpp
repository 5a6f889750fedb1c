#include "dashboard_test_fixture.h"

#include "foundation/settings_keys.h"
#include "foundation/utilities.h"
#include "ui/dashboard/dashboard_texts.h"
#include "ui/dashboard/dashboard_view_model.h"

#include <QDir>
#include <QSignalSpy>

#include <random>

using namespace kavro;
using namespace kavro::test;

namespace {

using SummariesPanelModelTest = DashboardTest;

QStringList titles(const QList<Summary>& summaries) {
    QStringList list;
    for (const Summary& s : summaries)
        list.append(s.title());
    return list;
}

TEST_F(SummariesPanelModelTest, SortOrderAndFiltersSurviveQuitting) {
    save({summary(QStringLiteral("b"), SummaryType::pdf, 1),
          summary(QStringLiteral("a"), SummaryType::video, 2),
          summary(QStringLiteral("c"), SummaryType::article, 3)});
    {
        auto model = makeModel();
        EXPECT_EQ(titles(model->displayedSummaries()), (QStringList{"c", "a", "b"}));
        model->chooseSortState(SortState::aToZ);
        model->chooseSortState(SortState::aToZ); // the same entry again still counts
        model->toggleFilter(FilterOption::video);
        model->toggleFilter(FilterOption::pdf);
        EXPECT_EQ(titles(model->displayedSummaries()), (QStringList{"a", "b"}));
    }
    EXPECT_EQ(events,
              (QStringList{"sortedSummaries", "sortedSummaries", "filteredSummaries", "filteredSummaries"}));
    EXPECT_EQ(defaults->integer(ViewKey::sortState), 2);
    EXPECT_EQ(defaults->data(ViewKey::filterState), QByteArray("[1,2]"));

    auto reopened = makeModel();
    EXPECT_EQ(reopened->sortState(), SortState::aToZ);
    EXPECT_EQ(reopened->filters(), (QList{FilterOption::video, FilterOption::pdf}));
    EXPECT_EQ(filterMenuLabel(reopened->filters()), QStringLiteral("2 Filters"));
    EXPECT_EQ(titles(reopened->displayedSummaries()), (QStringList{"a", "b"}));
}

TEST_F(SummariesPanelModelTest, UnusableStoredValuesShowEverySummaryUntilTheUserChooses) {
    save(
        {summary(QStringLiteral("a"), SummaryType::pdf), summary(QStringLiteral("b"), SummaryType::meeting)});
    defaults->setValue(ViewKey::sortState, 7);
    defaults->setValue(ViewKey::filterState, QByteArray("[5]"));
    auto model = makeModel();
    model->loadFilters();
    EXPECT_EQ(model->sortState(), SortState::mostRecent);
    EXPECT_TRUE(model->filters().isEmpty());
    EXPECT_EQ(model->displayedSummaries().size(), 2);
    EXPECT_EQ(defaults->data(ViewKey::filterState), QByteArray("[5]")); // left alone until changed

    model->toggleFilter(FilterOption::meeting);
    EXPECT_EQ(defaults->data(ViewKey::filterState), QByteArray("[4]"));
    EXPECT_EQ(titles(model->displayedSummaries()), QStringList{"b"});
}

TEST_F(SummariesPanelModelTest, ARepeatedStoredOptionCountsTwiceAndGoesAtOnce) {
    defaults->setValue(ViewKey::filterState, QByteArray("[0, 0]"));
    auto model = makeModel();
    EXPECT_EQ(filterMenuLabel(model->filters()), QStringLiteral("2 Filters"));
    model->toggleFilter(FilterOption::article);
    EXPECT_EQ(filterMenuLabel(model->filters()), QStringLiteral("Filter by"));
    EXPECT_EQ(defaults->data(ViewKey::filterState), QByteArray("[]"));
}

// The list follows each saved, updated and deleted summary into its place:
// in every order and under a filter it stays what sorting the whole table
// gives (summaries of equal keys may stand in either order).
TEST_F(SummariesPanelModelTest, TheListFollowsEachChangeAsSortingTheWholeTableWould) {
    std::mt19937 random(5);
    const SummaryType types[] = {SummaryType::article, SummaryType::pdf, SummaryType::video,
                                 SummaryType::meeting};
    const auto make = [&] {
        Summary made =
            summary(QStringLiteral("t%1").arg(random() % 40), types[random() % 4],
                    1 + static_cast<int>(random() % 28), 100 + static_cast<qint64>(random() % 4000));
        made.setUserModificationDate(
            made.userModificationDate().addSecs(static_cast<qint64>(random() % 5000)));
        return made;
    };
    QList<Summary> initial;
    for (int i = 0; i < 30; ++i)
        initial.append(make());
    save(initial);
    const struct {
        SortState state;
        QList<FilterOption> filters;
    } views[] = {{SortState::mostRecent, {}},
                 {SortState::leastRecent, {FilterOption::video, FilterOption::meeting}},
                 {SortState::aToZ, {}},
                 {SortState::zToA, {FilterOption::pdf}}};
    for (const auto& view : views) {
        defaults->setValue(ViewKey::filterState, QByteArray("[]")); // the last model's filters stay stored
        auto model = makeModel();
        model->chooseSortState(view.state);
        for (const FilterOption option : view.filters)
            model->toggleFilter(option);
        for (int step = 0; step < 25; ++step) {
            const QList<Summary> stored = database->viewModel().summaries.values();
            switch (random() % 3) {
            case 0:
                save({make()});
                break;
            case 1: {
                Summary changed = make();
                changed.setId(stored.at(static_cast<qsizetype>(random() % stored.size())).id());
                await(database->updateSummaries({changed}));
                break;
            }
            default:
                await(database->deleteSummaries(
                    {stored.at(static_cast<qsizetype>(random() % stored.size())).id()}));
                break;
            }
            const QList<Summary> expected =
                displayedSummaries(database->viewModel().summaries, view.state, view.filters);
            const QList<Summary>& shown = model->displayedSummaries();
            ASSERT_EQ(shown.size(), expected.size()) << "step " << step;
            for (qsizetype i = 0; i < shown.size(); ++i) {
                EXPECT_FALSE(comesBefore(view.state, shown[i], expected[i]) ||
                             comesBefore(view.state, expected[i], shown[i]))
                    << "step " << step << ", place " << i;
            }
            QStringList shownIDs;
            QStringList expectedIDs;
            for (qsizetype i = 0; i < shown.size(); ++i) {
                shownIDs.append(shown[i].id());
                expectedIDs.append(expected[i].id());
            }
            shownIDs.sort();
            expectedIDs.sort();
            ASSERT_EQ(shownIDs, expectedIDs) << "step " << step;
            // The header's total follows each change as adding up the whole list would.
            EXPECT_EQ(model->timeSavedText(), timeSavedText(totalReadingTime(expected))) << "step " << step;
        }
    }
}

TEST_F(SummariesPanelModelTest, WhileTheLibraryLoadsTheNewestAreShownInOrderThenExactlyTheWholeLibrary) {
    std::mt19937 random(11);
    const SummaryType types[] = {SummaryType::article, SummaryType::pdf, SummaryType::video};
    QList<Summary> stored;
    for (int i = 0; i < SQLDatabase::kFirstPageRows + 40; ++i)
        stored.append(summary(QStringLiteral("t%1").arg(random() % 1000), types[random() % 3],
                              1 + static_cast<int>(random() % 28)));
    save(stored);
    const QString directory = folder->filePath(QStringLiteral("db"));
    database.reset();

    for (const SortState state : {SortState::mostRecent, SortState::zToA}) {
        defaults->setValue(ViewKey::sortState, static_cast<int>(state));
        defaults->setValue(ViewKey::filterState, QByteArray("[0,1]")); // articles and videos
        database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, directory, {}});
        const DashboardViewModel dashboard(*database, {});
        auto model = makeModel();
        const QList<FilterOption> filters{FilterOption::article, FilterOption::video};
        struct Shown {
            bool loading;
            QStringList ids;
            QString count;
            bool dashboardHasSummaries;
        };
        QList<Shown> shown;
        const auto ids = [](const QList<Summary>& summaries) {
            QStringList list;
            for (const Summary& s : summaries)
                list.append(s.id());
            return list;
        };
        QObject::connect(model.get(), &SummariesPanelModel::displayedSummariesChanged, model.get(), [&] {
            shown.append({model->isLoading(), ids(model->displayedSummaries()), model->countText(),
                          dashboard.hasSummaries()});
        });
        QList<Summary> firstPage;
        QObject::connect(database.get(), &SQLDatabase::firstPageChanged, database.get(),
                         [&] { firstPage = database->firstPage(); });
        QSignalSpy loaded(database.get(), &SQLDatabase::loadingChanged);
        ASSERT_TRUE(kavro::test::waitFor([&loaded] { return !loaded.isEmpty(); }));

        ASSERT_EQ(shown.size(), 2);
        ASSERT_EQ(firstPage.size(), SQLDatabase::kFirstPageRows);
        QHash<QString, Summary> page;
        for (const Summary& s : firstPage)
            page.insert(s.id(), s);
        EXPECT_TRUE(shown[0].loading);
        EXPECT_FALSE(shown[0].ids.isEmpty());
        EXPECT_EQ(shown[0].ids, ids(displayedSummaries(page, state, filters)));
        EXPECT_EQ(shown[0].count, QString());
        EXPECT_TRUE(shown[0].dashboardHasSummaries);

        // Once loaded: what a model made over the whole library shows.
        const auto oneShot = makeModel();
        EXPECT_FALSE(shown[1].loading);
        EXPECT_EQ(shown[1].ids, ids(oneShot->displayedSummaries()));
        EXPECT_EQ(shown[1].ids, ids(displayedSummaries(database->viewModel().summaries, state, filters)));
        EXPECT_EQ(shown[1].count, oneShot->countText());
        EXPECT_EQ(model->timeSavedText(), oneShot->timeSavedText());
        EXPECT_FALSE(model->timeSavedText().isEmpty());
        EXPECT_EQ(database->viewModel().summaries.size(), stored.size());
        model.reset();
        database.reset();
    }
}

TEST_F(SummariesPanelModelTest, HeaderFollowsTheDatabaseAndTheFilters) {
    auto model = makeModel();
    EXPECT_EQ(model->countText(), QStringLiteral("0 Summaries"));
    EXPECT_EQ(model->timeSavedText(), QStringLiteral("0 minutes saved"));

    // Three PDFs of one minute each, two articles of 40 minutes each.
    save({summary(QStringLiteral("p1"), SummaryType::pdf), summary(QStringLiteral("p2"), SummaryType::pdf),
          summary(QStringLiteral("p3"), SummaryType::pdf),
          summary(QStringLiteral("a1"), SummaryType::article, 1, 10000),
          summary(QStringLiteral("a2"), SummaryType::article, 1, 10000)});
    EXPECT_EQ(model->countText(), QStringLiteral("5 Summaries"));
    EXPECT_EQ(model->timeSavedText(), QStringLiteral("1 hour 23 minutes saved"));

    model->toggleFilter(FilterOption::pdf);
    EXPECT_EQ(model->countText(), QStringLiteral("3 Summaries"));
    EXPECT_EQ(model->timeSavedText(), QStringLiteral("3 minutes saved"));

    const Summary late = summary(QStringLiteral("p4"), SummaryType::pdf, 9);
    save({late});
    EXPECT_EQ(model->displayedSummaries().first().title(), QStringLiteral("p4"));
    await(database->deleteSummaries({late.id()}));
    EXPECT_EQ(model->countText(), QStringLiteral("3 Summaries"));
}

TEST_F(SummariesPanelModelTest, ClicksOpenOutsideEditingAndToggleMembershipWhileEditing) {
    const Summary a = summary(QStringLiteral("a"));
    const Summary b = summary(QStringLiteral("b"));
    save({a, b});
    auto model = makeModel();
    QSignalSpy opened(model.get(), &SummariesPanelModel::summaryOpened);

    model->activate(a);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<Summary>().id(), a.id());
    EXPECT_TRUE(model->selection().isEmpty());

    model->setEditing(true);
    model->activate(b);
    model->activate(a);
    EXPECT_EQ(model->selection(), (QStringList{b.id(), a.id()}));
    // A copy edited meanwhile (newer modification date) is still the selected summary.
    Summary edited = b;
    edited.setUserModificationDate(QDateTime::currentDateTime());
    model->activate(edited);
    EXPECT_EQ(model->selection(), QStringList{a.id()});
    EXPECT_FALSE(model->isSelected(b.id()));
    EXPECT_EQ(opened.size(), 1);

    model->setEditing(false);
    EXPECT_TRUE(model->selection().isEmpty());

    model->setEditing(true);
    model->activate(a);
    model->deselectAll();
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_FALSE(model->isEditing());
}

TEST_F(SummariesPanelModelTest, DeletingRemovesRowsChatsQuestionsAndVectorsOfTheSelectedOnly) {
    const QList<Summary> doomed{summary(QStringLiteral("a")), summary(QStringLiteral("b")),
                                summary(QStringLiteral("c"))};
    const Summary kept = summary(QStringLiteral("kept"));
    save(doomed + QList{kept});
    for (const Summary& s : doomed + QList{kept})
        giveFiles(s);
    auto model = makeModel();
    model->setEditing(true);
    for (const Summary& s : doomed)
        model->activate(s);

    await(model->deleteSelectedSummaries(), 30s);

    for (const Summary& s : doomed) {
        EXPECT_FALSE(isStored(s));
        EXPECT_FALSE(hasChat(s));
        EXPECT_FALSE(hasQuestions(s));
        EXPECT_FALSE(hasVectors(s));
    }
    EXPECT_TRUE(isStored(kept));
    EXPECT_TRUE(hasChat(kept));
    EXPECT_TRUE(hasQuestions(kept));
    EXPECT_TRUE(hasVectors(kept));
    EXPECT_EQ(titles(model->displayedSummaries()), QStringList{"kept"});
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_TRUE(model->isEditing());
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(pills.isEmpty());
}

TEST_F(SummariesPanelModelTest, ASummaryThatNeverHadAChatIsDeletedWithoutAMessage) {
    const Summary bare = summary(QStringLiteral("bare"));
    save({bare});
    auto model = makeModel();
    model->setEditing(true);
    model->activate(bare);
    await(model->deleteSelectedSummaries(), 30s);
    EXPECT_FALSE(isStored(bare));
    EXPECT_TRUE(pills.isEmpty());
    EXPECT_TRUE(model->selection().isEmpty());
}

TEST_F(SummariesPanelModelTest, TheDeletionKeepsToTheSelectionConfirmedAndRunsOnlyOnce) {
    const Summary a = summary(QStringLiteral("a"));
    const Summary b = summary(QStringLiteral("b"));
    const Summary c = summary(QStringLiteral("c"));
    save({a, b, c});
    for (const Summary& s : {a, b, c})
        giveFiles(s);
    auto model = makeModel();
    QSignalSpy deleting(model.get(), &SummariesPanelModel::deletingChanged);
    model->setEditing(true);
    model->activate(a);
    model->activate(b);

    auto running = model->deleteSelectedSummaries();
    EXPECT_TRUE(model->isDeleting());
    // While it runs the user takes a out and picks c, then presses Delete again.
    model->activate(a);
    model->activate(c);
    await(model->deleteSelectedSummaries());
    await(std::move(running), 30s);

    EXPECT_FALSE(isStored(a));
    EXPECT_FALSE(hasChat(a));
    EXPECT_FALSE(hasQuestions(a));
    EXPECT_FALSE(hasVectors(a));
    EXPECT_FALSE(isStored(b));
    EXPECT_TRUE(isStored(c));
    EXPECT_TRUE(hasChat(c));
    EXPECT_TRUE(hasQuestions(c));
    EXPECT_TRUE(hasVectors(c));
    EXPECT_EQ(model->selection(), QStringList{c.id()});
    EXPECT_FALSE(model->isDeleting());
    EXPECT_EQ(deleting.size(), 2);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(SummariesPanelModelTest, AFailingDatabaseIsReportedAndKeepsEverything) {
    // A file where the database's folder should be: it cannot open, so it refuses writes.
    const QString blocked = folder->filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    SQLDatabase broken(SQLDatabaseOptions{false, blocked, {}});
    waitUntil([&] { return !broken.isWritable(); });
    const Summary s = summary(QStringLiteral("s"));
    giveFiles(s);
    const std::exception_ptr expected = failureOf(broken.deleteSummaries({s.id()}));
    ASSERT_TRUE(expected);

    SummariesPanelModel model(environment(&broken));
    model.setEditing(true);
    model.activate(s);
    await(model.deleteSelectedSummaries());

    ASSERT_EQ(pills.size(), 1);
    try {
        std::rethrow_exception(expected);
    } catch (const Error& error) {
        EXPECT_EQ(pills.first().message, error.message());
    }
    EXPECT_EQ(pills.first().state, NotificationState::error);
    EXPECT_EQ(pills.first().lifetime, 5.0);
    EXPECT_EQ(model.selection(), QStringList{s.id()});
    EXPECT_TRUE(model.isEditing());
    EXPECT_FALSE(model.isDeleting());
    EXPECT_TRUE(hasChat(s));
    EXPECT_TRUE(hasVectors(s));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(SummariesPanelModelTest, AMissingChatsFolderAfterTheRowsAreGoneIsReported) {
    const Summary s = summary(QStringLiteral("s"));
    save({s});
    // Something that is not a folder stands where the chats folder belongs.
    const QString chats = Utilities::chatsDirectory();
    ASSERT_TRUE(QDir(chats).removeRecursively());
    QFile blocker(chats);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto model = makeModel();
    model->setEditing(true);
    model->activate(s);
    await(model->deleteSelectedSummaries(), 30s);

    EXPECT_FALSE(isStored(s));
    EXPECT_EQ(pills.size(), 1);
    EXPECT_EQ(model->selection(), QStringList{s.id()});
    // The rows are gone, so the summarised pages are looked at again all the same.
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(model->isDeleting());
}

} // namespace
