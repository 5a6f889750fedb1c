// How a summary's source is named and opened, the metadata bar that shows it,
// and the theme swatch.

#include "ui/cards/link_preview_card.h"
#include "ui/cards/summary_metadata_bar.h"
#include "ui/cards/summary_source.h"
#include "ui/cards/theme_icon.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavro;

namespace {

TEST(SummarySource, LabelIsTheHostAsHeldOrTheFileName) {
    const struct {
        QUrl url;
        const char* label;
    } cases[] = {
        {QUrl(QStringLiteral("https://www.Example.com/a/b?c")), "www.example.com"},
        {QUrl(QStringLiteral("https://xn--bcher-kva.example/")), "xn--bcher-kva.example"},
        {QUrl::fromLocalFile(QStringLiteral("/home/me/Quarterly Report.pdf")), "Quarterly Report.pdf"},
        {QUrl(QStringLiteral("about:blank")), "blank"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sourceLabel(c.url), QString::fromUtf8(c.label)) << c.url.toString().toStdString();
}

TEST(SummarySource, AbbreviatedDateInTheLocalesStyle) {
    const QDateTime date(QDate(2024, 1, 5), QTime(10, 0));
    EXPECT_EQ(abbreviatedDate(date, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Jan 5, 2024"));
    const QString german = abbreviatedDate(date, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(german.contains(QStringLiteral("2024")));
    EXPECT_FALSE(german.contains(QStringLiteral("Freitag")));
}

// Only web addresses reach the browser, only documents of the kinds the app
// summarises open in their application; other files are shown in their
// folder, never launched; nothing else is opened.
TEST(SummarySource, WhatOpensAndHow) {
    const struct {
        QUrl url;
        SourceOpenAction action;
    } cases[] = {
        {QUrl(QStringLiteral("https://example.com/page")), SourceOpenAction::openInBrowser},
        {QUrl(QStringLiteral("http://example.com")), SourceOpenAction::openInBrowser},
        {QUrl::fromLocalFile(QStringLiteral("/home/me/report.pdf")), SourceOpenAction::openDocument},
        {QUrl::fromLocalFile(QStringLiteral("/home/me/notes.txt")), SourceOpenAction::openDocument},
        {QUrl::fromLocalFile(QStringLiteral("/home/me/run.sh")), SourceOpenAction::revealInFolder},
        {QUrl::fromLocalFile(QStringLiteral("/home/me/app.desktop")), SourceOpenAction::revealInFolder},
        {QUrl::fromLocalFile(QStringLiteral("/home/me/tool")), SourceOpenAction::revealInFolder},
        {QUrl(QStringLiteral("file://server/share/report.pdf")), SourceOpenAction::refuse},
        {QUrl(QStringLiteral("javascript:alert(1)")), SourceOpenAction::refuse},
        {QUrl(QStringLiteral("smb://server/share")), SourceOpenAction::refuse},
        {QUrl(QStringLiteral("about:blank")), SourceOpenAction::refuse},
        {QUrl(QStringLiteral("https:///nohost")), SourceOpenAction::refuse},
        {QUrl(), SourceOpenAction::refuse},
    };
    for (const auto& c : cases) {
        QList<QUrl> opened;
        const SourceOpener opener([&](const QUrl& url) {
            opened.append(url);
            return true;
        });
        EXPECT_EQ(opener.open(c.url), c.action) << c.url.toString().toStdString();
        switch (c.action) {
        case SourceOpenAction::openInBrowser:
        case SourceOpenAction::openDocument:
            EXPECT_EQ(opened, QList<QUrl>{c.url});
            break;
        case SourceOpenAction::revealInFolder:
            EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/me"))});
            break;
        case SourceOpenAction::refuse:
            EXPECT_TRUE(opened.isEmpty());
            break;
        }
    }
}

void enter(QWidget& widget) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&widget, &event);
}

TEST(SummaryMetaDataBar, ThePreviewHangsBelowTheSourceOfArticlesAndVideosOnly) {
    const SummaryType types[] = {SummaryType::article, SummaryType::pdf, SummaryType::txt, SummaryType::video,
                                 SummaryType::meeting};
    for (SummaryType type : types) {
        QWidget window;
        window.resize(600, 400);
        auto* bar = new SummaryMetaDataBar(QUrl(QStringLiteral("https://news.example.com/a")),
                                           QDateTime(QDate(2024, 1, 5), QTime(9, 0)), type, &window);
        bar->move(20, 20);
        window.show();
        const QSize before = bar->sizeHint();
        enter(bar->sourceButton());
        EXPECT_TRUE(bar->shouldPresentURL());
        const bool preview = type == SummaryType::article || type == SummaryType::video;
        EXPECT_EQ(bar->preview() != nullptr, preview) << static_cast<int>(type);
        if (bar->preview() != nullptr) {
            const QPoint corner = bar->sourceButton().mapTo(&window, QPoint(0, 0));
            EXPECT_EQ(bar->preview()->geometry().topLeft(),
                      corner + QPoint(0, SummaryMetaDataBar::kPreviewOffset));
            EXPECT_EQ(bar->preview()->width(), 305);
        }
        // Hovering changes neither the bar's size nor its place.
        EXPECT_EQ(bar->sizeHint(), before);
        // Disappearing forgets the hover.
        bar->hide();
        EXPECT_FALSE(bar->shouldPresentURL());
        EXPECT_EQ(bar->preview(), nullptr);
    }
}

// Built outside the window and moved in, as the expanded summary does: the
// date must not keep the size it was built with while the source takes the window's.
TEST(SummaryMetaDataBar, DateAndSourceShareTheWindowsTextSize) {
    QWidget window;
    setTextSize(window, TextSize::large);
    auto* bar = new SummaryMetaDataBar(QUrl(QStringLiteral("https://news.example.com/a")),
                                       QDateTime(QDate(2024, 1, 5), QTime(9, 0)), SummaryType::article);
    bar->setParent(&window);
    window.show();
    auto* date = bar->findChild<QLabel*>();
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->font().pixelSize(), pointSize(TextSize::large, TextStyle::body2));
    setTextSize(window, TextSize::small);
    EXPECT_EQ(date->font().pixelSize(), pointSize(TextSize::small, TextStyle::body2));
}

// Narrower than its one line, the bar grows taller: the source's name wraps
// beside the date, then goes below it; nothing lies past the bar's side and
// the date and the source never overlap.
TEST(SummaryMetaDataBar, NarrowedTheSourceWrapsBesideTheDateThenBelowIt) {
    QWidget window;
    auto* bar = new SummaryMetaDataBar(
        QUrl::fromLocalFile(QStringLiteral("/home/me/Meeting Thursday, 17 December 2026 15:24:41.txt")),
        QDateTime(QDate(2026, 12, 17), QTime(15, 24)), SummaryType::meeting, &window);
    window.show();
    const QSize line = bar->sizeHint();
    auto* date = bar->findChild<QLabel*>();
    ASSERT_NE(date, nullptr);
    const QAbstractButton& source = bar->sourceButton();
    struct Row {
        const char* name;
        int width;
        bool below;
    };
    const Row rows[] = {{"one line", line.width(), false},
                        {"wrapped beside the date", line.width() * 2 / 3, false},
                        {"below the date", date->sizeHint().width() + 40, true},
                        {"narrower than the date", date->sizeHint().width() / 2, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bar->resize(row.width, bar->heightForWidth(row.width));
        QApplication::processEvents();
        EXPECT_EQ(bar->height() > line.height(), row.width < line.width());
        for (const QWidget* part :
             {static_cast<const QWidget*>(date), static_cast<const QWidget*>(&source)}) {
            EXPECT_TRUE(bar->rect().contains(part->geometry())) << part->metaObject()->className();
            EXPECT_GE(part->height(), part->heightForWidth(part->width())) << part->metaObject()->className();
        }
        EXPECT_FALSE(date->geometry().intersects(source.geometry()));
        EXPECT_EQ(source.y() >= date->geometry().bottom(), row.below);
    }
}

// A source's name of one word is never broken inside it where the bar has
// the room it asks for: at its own width, and wherever the source lies beside
// or below the date with room for the name, at every text size.
TEST(SummaryMetaDataBar, AOneWordSourceIsNeverBrokenWhereItHasRoom) {
    const QUrl sources[] = {QUrl::fromLocalFile(QStringLiteral("/home/me/harbour.txt")),
                            QUrl::fromLocalFile(QStringLiteral("/home/me/Minutes.txt")),
                            QUrl::fromLocalFile(QStringLiteral("/home/me/tides-2026.pdf")),
                            QUrl(QStringLiteral("https://news.example.com/harbour")),
                            QUrl(QStringLiteral("https://www.skerry-point.org/a"))};
    for (const TextSize size : {TextSize::small, TextSize::medium, TextSize::large}) {
        for (const QUrl& url : sources) {
            SCOPED_TRACE(url.toString().toStdString() + " at text size " +
                         std::to_string(static_cast<int>(size)));
            QWidget window;
            setTextSize(window, size);
            auto* bar = new SummaryMetaDataBar(url, QDateTime(QDate(2026, 12, 16), QTime(15, 0)),
                                               SummaryType::txt, &window);
            window.show();
            const QAbstractButton& source = bar->sourceButton();
            const int oneLine = source.heightForWidth(QWIDGETSIZE_MAX);
            const int widths[] = {bar->sizeHint().width(), bar->sizeHint().width() + 1,
                                  source.sizeHint().width(), source.sizeHint().width() + 3};
            for (const int width : widths) {
                bar->resize(width, bar->heightForWidth(width));
                QApplication::processEvents();
                EXPECT_GE(source.width(), source.sizeHint().width()) << "at a width of " << width;
                EXPECT_EQ(source.heightForWidth(source.width()), oneLine) << "at a width of " << width;
            }
        }
    }
}

TEST(SummaryMetaDataBar, ShowsDateAndSourceAndOpensThroughTheOpener) {
    SummaryMetaDataBar bar(QUrl::fromLocalFile(QStringLiteral("/home/me/Minutes.txt")),
                           QDateTime(QDate(2024, 3, 9), QTime(9, 0)), SummaryType::txt);
    EXPECT_EQ(bar.sourceText(), QStringLiteral("Minutes.txt"));
    QList<QUrl> opened;
    bar.setSourceOpener(SourceOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    }));
    bar.resize(bar.sizeHint());
    QTest::mouseClick(&bar.sourceButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/me/Minutes.txt"))});
}

TEST(ThemeIcon, SelectionChangesOnlyTheOutlineAndADisabledSwatchIgnoresClicks) {
    QWidget holder;
    setThemeFile(holder, ThemeFactory::pink());
    auto* selected = new ThemeIcon(true, &holder);
    auto* plain = new ThemeIcon(false, &holder);
    EXPECT_NE(selected->outlineColor(), plain->outlineColor());
    QColor accent = holder.palette().color(QPalette::Highlight);
    accent.setAlphaF(0.3);
    EXPECT_EQ(selected->outlineColor(), accent);
    EXPECT_EQ(plain->outlineColor(), ThemeFactory::pink().juice().opacity(0.1).resolve(holder.palette()));
    plain->setSelected(true);
    EXPECT_EQ(plain->grab().toImage(), selected->grab().toImage());

    QSignalSpy clicks(plain, &QAbstractButton::clicked);
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    plain->setEnabled(false);
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
