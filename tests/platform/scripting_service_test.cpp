#include "platform/scripting_service.h"

#include <gtest/gtest.h>

using namespace kavro::platform;

namespace {

TEST(ScriptDescriptor, ReadsOnlyWhatItHolds) {
    struct Row {
        ScriptDescriptor descriptor;
        bool isEmpty;
        bool boolean;
        std::optional<QString> text;
    };
    const std::vector<Row> rows{
        {ScriptDescriptor(), true, false, std::nullopt},
        {ScriptDescriptor::boolean(true), false, true, std::nullopt},
        {ScriptDescriptor::boolean(false), false, false, std::nullopt},
        // A text is no boolean, even one that reads like one.
        {ScriptDescriptor::text("true"), false, false, QString("true")},
        {ScriptDescriptor::text(""), false, false, QString("")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.descriptor.isEmpty(), row.isEmpty);
        EXPECT_EQ(row.descriptor.booleanValue(), row.boolean);
        EXPECT_EQ(row.descriptor.stringValue(), row.text);
    }
}

} // namespace
