#include "platform/accessibility_vocabulary.h"
#include "platform/linux/atspi_roles.h"

#include <atspi/atspi.h>

#include <gtest/gtest.h>

namespace kavro::platform::linux_desktop {
namespace {

struct RoleCase {
    int atspi; // an AtspiRole, or a number beyond them
    bool singleLine;
    const char* role;
    const char* subrole; // null: none
};

class RoleMapping : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RoleMapping, ReadsAsTheVocabularyRole) {
    const auto& row = GetParam();
    const MappedRole mapped = mapRole(row.atspi, row.singleLine);
    EXPECT_EQ(mapped.role, QLatin1String(row.role));
    if (row.subrole == nullptr)
        EXPECT_FALSE(mapped.subrole.has_value());
    else
        EXPECT_EQ(mapped.subrole, QLatin1String(row.subrole));
}

INSTANTIATE_TEST_SUITE_P(Roles, RoleMapping,
                         ::testing::Values(
                             // What the accessibility client and the workspace monitor look for.
                             RoleCase{ATSPI_ROLE_FRAME, false, "AXWindow", "AXStandardWindow"},
                             RoleCase{ATSPI_ROLE_DIALOG, false, "AXWindow", "AXDialog"},
                             RoleCase{ATSPI_ROLE_WINDOW, false, "AXWindow", "AXFloatingWindow"},
                             RoleCase{ATSPI_ROLE_TOOL_BAR, false, "AXToolbar", nullptr},
                             RoleCase{ATSPI_ROLE_COMBO_BOX, false, "AXComboBox", nullptr},
                             RoleCase{ATSPI_ROLE_PANEL, false, "AXGroup", nullptr},
                             // Text: a one-line text is a field, a password field is secure.
                             RoleCase{ATSPI_ROLE_ENTRY, false, "AXTextField", nullptr},
                             RoleCase{ATSPI_ROLE_TEXT, true, "AXTextField", nullptr},
                             RoleCase{ATSPI_ROLE_TEXT, false, "AXTextArea", nullptr},
                             RoleCase{ATSPI_ROLE_PASSWORD_TEXT, false, "AXTextField", "AXSecureTextField"},
                             RoleCase{ATSPI_ROLE_LABEL, false, "AXStaticText", nullptr},
                             RoleCase{ATSPI_ROLE_PARAGRAPH, false, "AXStaticText", nullptr},
                             RoleCase{ATSPI_ROLE_DOCUMENT_WEB, false, "AXWebArea", nullptr},
                             RoleCase{ATSPI_ROLE_DOCUMENT_FRAME, false, "AXWebArea", nullptr},
                             RoleCase{ATSPI_ROLE_TOGGLE_BUTTON, false, "AXCheckBox", "AXToggle"},
                             RoleCase{ATSPI_ROLE_TREE_ITEM, false, "AXRow", "AXOutlineRow"},
                             RoleCase{ATSPI_ROLE_APPLICATION, false, "AXApplication", nullptr},
                             // Anything without a counterpart.
                             RoleCase{ATSPI_ROLE_INVALID, false, "AXUnknown", nullptr},
                             RoleCase{ATSPI_ROLE_REDUNDANT_OBJECT, false, "AXUnknown", nullptr},
                             RoleCase{9999, false, "AXUnknown", nullptr}));

// Every text the table can answer must be a role or subrole Kavro knows, or
// the navigator would read the element as having none.
TEST(RoleTable, AnswersOnlyRolesOfTheVocabulary) {
    for (int role = 0; role < ATSPI_ROLE_LAST_DEFINED; ++role) {
        for (const bool singleLine : {false, true}) {
            const MappedRole mapped = mapRole(role, singleLine);
            EXPECT_TRUE(fromRawValue<ElementRole>(QString(mapped.role)).has_value())
                << "AT-SPI role " << role << " reads as " << mapped.role.data();
            if (mapped.subrole.has_value()) {
                EXPECT_TRUE(fromRawValue<ElementSubrole>(QString(*mapped.subrole)).has_value())
                    << "AT-SPI role " << role << " has subrole " << mapped.subrole->data();
            }
        }
    }
}

TEST(RoleTable, KeepsPasswordsSecretAndContainersOutOfValues) {
    EXPECT_TRUE(isSecretRole(ATSPI_ROLE_PASSWORD_TEXT));
    EXPECT_FALSE(isSecretRole(ATSPI_ROLE_ENTRY));
    // A field's or label's text is its value; a section's text only strings
    // its children together, which the walk reads one by one.
    EXPECT_TRUE(holdsTextValue(ATSPI_ROLE_ENTRY));
    EXPECT_TRUE(holdsTextValue(ATSPI_ROLE_LABEL));
    EXPECT_FALSE(holdsTextValue(ATSPI_ROLE_SECTION));
    EXPECT_FALSE(holdsTextValue(ATSPI_ROLE_DOCUMENT_WEB));
    EXPECT_FALSE(holdsTextValue(ATSPI_ROLE_FRAME));
}

} // namespace
} // namespace kavro::platform::linux_desktop
