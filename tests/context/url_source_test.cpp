#include "context/url_source.h"
#include "context/workspace_scripts.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kavro;

namespace {

TEST(URLSource, TableOfApplications) {
    struct Row {
        URLSource source;
        QString bundleIdentifier;
        std::optional<QString> scriptName;
    };
    const std::vector<Row> rows{
        {URLSource::safari, "com.apple.Safari", QString("Safari")},
        {URLSource::chrome, "com.google.Chrome", QString("Chrome")},
        {URLSource::arc, "company.thebrowser.Browser", QString("Arc")},
        {URLSource::brave, "com.brave.Browser", QString("Brave")},
        {URLSource::edge, "com.microsoft.edgemac", QString("Microsoft Edge")},
        {URLSource::opera, "com.operasoftware.Opera", QString("Opera")},
        {URLSource::vivaldi, "com.vivaldi.Vivaldi", QString("Vivaldi")},
        {URLSource::firefox, "org.mozilla.firefox", std::nullopt},
        {URLSource::preview, "com.apple.Preview", std::nullopt},
    };
    ASSERT_EQ(allURLSources().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.bundleIdentifier.toStdString());
        EXPECT_EQ(allURLSources()[i], row.source);
        EXPECT_EQ(QString(bundleIdentifier(row.source)), row.bundleIdentifier);
        EXPECT_EQ(urlSource(row.bundleIdentifier), row.source);
        const auto name = scriptName(row.source);
        EXPECT_EQ(name.has_value() ? std::optional<QString>(*name) : std::nullopt, row.scriptName);
    }
}

TEST(URLSource, OnlyExactIdentifiersAreSources) {
    for (const QString identifier :
         {"", "com.google.chrome", "com.google.Chrome ", "org.example.editor", "com.google.Chrome.canary"}) {
        EXPECT_EQ(urlSource(identifier), std::nullopt) << identifier.toStdString();
    }
}

TEST(WorkspaceScripts, TextsAreSentExactly) {
    EXPECT_EQ(WorkspaceScripts::currentURL(URLSource::safari),
              QString("tell application \"Safari\"\n"
                      "    set theURL to URL of the front document\n"
                      "end tell"));
    EXPECT_EQ(WorkspaceScripts::currentURL(URLSource::vivaldi),
              QString("tell application \"Vivaldi\"\n"
                      "    set theURL to get the url of the active tab of window 1\n"
                      "end tell"));
    EXPECT_EQ(WorkspaceScripts::currentURL(URLSource::preview),
              QString("tell application \"System Events\"\n"
                      "    tell process \"Preview\"\n"
                      "        set thefile to value of attribute \"AXDocument\" of window 1\n"
                      "        if thefile ends with \".pdf\" then\n"
                      "            return thefile\n"
                      "        else\n"
                      "            -- Handle non-PDF files, maybe display an error message\n"
                      "            return \"Error: Current document is not a PDF.\"\n"
                      "        end if\n"
                      "    end tell\n"
                      "end tell"));
    EXPECT_EQ(WorkspaceScripts::privateWindow(URLSource::safari),
              QString::fromUtf8(
                  "tell application \"Safari\" to activate\n"
                  "\n"
                  "tell application \"System Events\"\n"
                  "    set theWindowMenu to menu \"Window\" of \xC2\xAC\n"
                  "        menu bar 1 of \xC2\xAC\n"
                  "        application process \"Safari\"\n"
                  "    \n"
                  "    return (menu item \"Move Tab to New Private Window\" of theWindowMenu) exists\n"
                  "end tell"));
    EXPECT_EQ(WorkspaceScripts::privateWindow(URLSource::vivaldi),
              QString("tell application \"Vivaldi\"\n"
                      "    if (count of windows) > 0 then\n"
                      "        if mode of window 1 = \"incognito\" then\n"
                      "            return true\n"
                      "        else\n"
                      "            return false\n"
                      "        end if\n"
                      "    end if\n"
                      "end tell"));
}

TEST(WorkspaceScripts, EachSourceHasItsScripts) {
    // The Chromium family addresses each browser by its name in the table.
    for (const auto source : {URLSource::chrome, URLSource::arc, URLSource::brave, URLSource::edge,
                              URLSource::opera, URLSource::vivaldi}) {
        const QString name(*scriptName(source));
        EXPECT_EQ(WorkspaceScripts::currentURL(source), WorkspaceScripts::tabURL(name));
        EXPECT_EQ(WorkspaceScripts::privateWindow(source), WorkspaceScripts::incognito(name));
    }
    EXPECT_TRUE(WorkspaceScripts::currentURL(URLSource::chrome)->startsWith("tell application \"Chrome\"\n"));
    EXPECT_TRUE(WorkspaceScripts::privateWindow(URLSource::edge)
                    ->startsWith("tell application \"Microsoft Edge\"\n"));
    EXPECT_FALSE(WorkspaceScripts::currentURL(URLSource::firefox).has_value())
        << "read from its element tree";
    EXPECT_FALSE(WorkspaceScripts::privateWindow(URLSource::firefox).has_value());
    EXPECT_FALSE(WorkspaceScripts::privateWindow(URLSource::preview).has_value()) << "never private";
    for (const auto source : allURLSources()) {
        for (const auto& script :
             {WorkspaceScripts::currentURL(source), WorkspaceScripts::privateWindow(source)}) {
            if (script.has_value()) {
                EXPECT_FALSE(script->endsWith('\n'));
            }
        }
    }
}

} // namespace
