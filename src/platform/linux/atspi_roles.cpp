#include "platform/linux/atspi_roles.h"

#include <atspi/atspi.h>

#include <array>

namespace kavro::platform::linux_desktop {

namespace {

struct RoleRow {
    AtspiRole atspi;
    const char* role;
    const char* subrole; // null: none
};

// AT-SPI roles with no row read as "AXUnknown".
constexpr std::array kRoles{
    RoleRow{ATSPI_ROLE_APPLICATION, "AXApplication", nullptr},
    RoleRow{ATSPI_ROLE_DESKTOP_FRAME, "AXSystemWide", nullptr},
    RoleRow{ATSPI_ROLE_FRAME, "AXWindow", "AXStandardWindow"},
    RoleRow{ATSPI_ROLE_WINDOW, "AXWindow", "AXFloatingWindow"},
    RoleRow{ATSPI_ROLE_DIALOG, "AXWindow", "AXDialog"},
    RoleRow{ATSPI_ROLE_FILE_CHOOSER, "AXWindow", "AXDialog"},
    RoleRow{ATSPI_ROLE_ALERT, "AXWindow", "AXDialog"},
    RoleRow{ATSPI_ROLE_INTERNAL_FRAME, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_PUSH_BUTTON, "AXButton", nullptr},
    RoleRow{ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton", nullptr},
    RoleRow{ATSPI_ROLE_TOGGLE_BUTTON, "AXCheckBox", "AXToggle"},
    RoleRow{ATSPI_ROLE_CHECK_BOX, "AXCheckBox", nullptr},
    RoleRow{ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton", nullptr},
    RoleRow{ATSPI_ROLE_COMBO_BOX, "AXComboBox", nullptr},
    RoleRow{ATSPI_ROLE_MENU_BAR, "AXMenuBar", nullptr},
    RoleRow{ATSPI_ROLE_MENU, "AXMenu", nullptr},
    RoleRow{ATSPI_ROLE_POPUP_MENU, "AXMenu", nullptr},
    RoleRow{ATSPI_ROLE_MENU_ITEM, "AXMenuItem", nullptr},
    RoleRow{ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem", nullptr},
    RoleRow{ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem", nullptr},
    RoleRow{ATSPI_ROLE_TEAROFF_MENU_ITEM, "AXMenuItem", nullptr},
    RoleRow{ATSPI_ROLE_ENTRY, "AXTextField", nullptr},
    RoleRow{ATSPI_ROLE_EDITBAR, "AXTextField", nullptr},
    RoleRow{ATSPI_ROLE_PASSWORD_TEXT, "AXTextField", "AXSecureTextField"},
    RoleRow{ATSPI_ROLE_TEXT, "AXTextArea", nullptr},
    RoleRow{ATSPI_ROLE_TERMINAL, "AXTextArea", nullptr},
    RoleRow{ATSPI_ROLE_AUTOCOMPLETE, "AXComboBox", nullptr},
    RoleRow{ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor", nullptr},
    RoleRow{ATSPI_ROLE_DATE_EDITOR, "AXDateField", nullptr},
    RoleRow{ATSPI_ROLE_LABEL, "AXStaticText", nullptr},
    RoleRow{ATSPI_ROLE_STATIC, "AXStaticText", nullptr},
    RoleRow{ATSPI_ROLE_ACCELERATOR_LABEL, "AXStaticText", nullptr},
    RoleRow{ATSPI_ROLE_CAPTION, "AXStaticText", nullptr},
    RoleRow{ATSPI_ROLE_PARAGRAPH, "AXStaticText", nullptr},
    RoleRow{ATSPI_ROLE_DESCRIPTION_TERM, "AXStaticText", nullptr},
    RoleRow{ATSPI_ROLE_DESCRIPTION_VALUE, "AXStaticText", nullptr},
    RoleRow{ATSPI_ROLE_HEADING, "AXHeading", nullptr},
    RoleRow{ATSPI_ROLE_LINK, "AXLink", nullptr},
    RoleRow{ATSPI_ROLE_IMAGE, "AXImage", nullptr},
    RoleRow{ATSPI_ROLE_ICON, "AXImage", nullptr},
    RoleRow{ATSPI_ROLE_ANIMATION, "AXImage", nullptr},
    RoleRow{ATSPI_ROLE_CANVAS, "AXImage", nullptr},
    RoleRow{ATSPI_ROLE_LIST, "AXList", nullptr},
    RoleRow{ATSPI_ROLE_LIST_BOX, "AXList", nullptr},
    RoleRow{ATSPI_ROLE_DESCRIPTION_LIST, "AXList", "AXDescriptionList"},
    RoleRow{ATSPI_ROLE_LIST_ITEM, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_TABLE, "AXTable", nullptr},
    RoleRow{ATSPI_ROLE_TREE_TABLE, "AXOutline", nullptr},
    RoleRow{ATSPI_ROLE_TREE, "AXOutline", nullptr},
    RoleRow{ATSPI_ROLE_TABLE_ROW, "AXRow", "AXTableRow"},
    RoleRow{ATSPI_ROLE_TREE_ITEM, "AXRow", "AXOutlineRow"},
    RoleRow{ATSPI_ROLE_TABLE_CELL, "AXCell", nullptr},
    RoleRow{ATSPI_ROLE_COLUMN_HEADER, "AXCell", nullptr},
    RoleRow{ATSPI_ROLE_ROW_HEADER, "AXCell", nullptr},
    RoleRow{ATSPI_ROLE_TABLE_COLUMN_HEADER, "AXCell", nullptr},
    RoleRow{ATSPI_ROLE_TABLE_ROW_HEADER, "AXCell", nullptr},
    RoleRow{ATSPI_ROLE_TOOL_BAR, "AXToolbar", nullptr},
    RoleRow{ATSPI_ROLE_TOOL_TIP, "AXHelpTag", nullptr},
    RoleRow{ATSPI_ROLE_SCROLL_PANE, "AXScrollArea", nullptr},
    RoleRow{ATSPI_ROLE_VIEWPORT, "AXScrollArea", nullptr},
    RoleRow{ATSPI_ROLE_SCROLL_BAR, "AXScrollBar", nullptr},
    RoleRow{ATSPI_ROLE_SLIDER, "AXSlider", nullptr},
    RoleRow{ATSPI_ROLE_DIAL, "AXSlider", nullptr},
    RoleRow{ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator", nullptr},
    RoleRow{ATSPI_ROLE_LEVEL_BAR, "AXLevelIndicator", nullptr},
    RoleRow{ATSPI_ROLE_RATING, "AXLevelIndicator", "AXRatingIndicator"},
    RoleRow{ATSPI_ROLE_SPLIT_PANE, "AXSplitGroup", nullptr},
    RoleRow{ATSPI_ROLE_SEPARATOR, "AXSplitter", nullptr},
    RoleRow{ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup", nullptr},
    RoleRow{ATSPI_ROLE_PAGE_TAB, "AXRadioButton", nullptr},
    RoleRow{ATSPI_ROLE_COLOR_CHOOSER, "AXColorWell", nullptr},
    RoleRow{ATSPI_ROLE_RULER, "AXRuler", nullptr},
    RoleRow{ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea", nullptr},
    // A viewer's document (evince's pages): read in bulk like a web page.
    RoleRow{ATSPI_ROLE_DOCUMENT_FRAME, "AXWebArea", nullptr},
    RoleRow{ATSPI_ROLE_DOCUMENT_TEXT, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_DOCUMENT_EMAIL, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_DOCUMENT_SPREADSHEET, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_DOCUMENT_PRESENTATION, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_ARTICLE, "AXGroup", "AXDocumentArticle"},
    RoleRow{ATSPI_ROLE_LANDMARK, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_PANEL, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_FILLER, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_SECTION, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_FORM, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_GROUPING, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_BLOCK_QUOTE, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_HEADER, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_FOOTER, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_STATUS_BAR, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_INFO_BAR, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_NOTIFICATION, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_CALENDAR, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_ROOT_PANE, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_LAYERED_PANE, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_GLASS_PANE, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_OPTION_PANE, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_DIRECTORY_PANE, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_EMBEDDED, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_DRAWING_AREA, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_LOG, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_MARQUEE, "AXGroup", nullptr},
    RoleRow{ATSPI_ROLE_TIMER, "AXGroup", "AXTimeline"},
};

constexpr std::array kTextValueRoles{
    ATSPI_ROLE_ENTRY,
    ATSPI_ROLE_PASSWORD_TEXT,
    ATSPI_ROLE_TEXT,
    ATSPI_ROLE_TERMINAL,
    ATSPI_ROLE_SPIN_BUTTON,
    ATSPI_ROLE_DATE_EDITOR,
    ATSPI_ROLE_LABEL,
    ATSPI_ROLE_STATIC,
    ATSPI_ROLE_CAPTION,
    ATSPI_ROLE_PARAGRAPH,
    ATSPI_ROLE_DESCRIPTION_TERM,
    ATSPI_ROLE_DESCRIPTION_VALUE,
    ATSPI_ROLE_HEADING,
    ATSPI_ROLE_LINK,
    ATSPI_ROLE_TABLE_CELL,
    ATSPI_ROLE_LIST_ITEM,
    ATSPI_ROLE_ACCELERATOR_LABEL,
    ATSPI_ROLE_AUTOCOMPLETE,
    ATSPI_ROLE_EDITBAR,
};

constexpr std::array kWindowRoles{
    ATSPI_ROLE_FRAME, ATSPI_ROLE_WINDOW, ATSPI_ROLE_DIALOG, ATSPI_ROLE_FILE_CHOOSER, ATSPI_ROLE_ALERT,
};

} // namespace

MappedRole mapRole(int atspiRole, bool singleLine) {
    if (atspiRole == ATSPI_ROLE_TEXT && singleLine)
        return {QLatin1String("AXTextField"), std::nullopt};
    for (const auto& row : kRoles) {
        if (row.atspi != atspiRole)
            continue;
        MappedRole mapped{QLatin1String(row.role), std::nullopt};
        if (row.subrole != nullptr)
            mapped.subrole = QLatin1String(row.subrole);
        return mapped;
    }
    return {QLatin1String("AXUnknown"), std::nullopt};
}

bool isSecretRole(int atspiRole) {
    return atspiRole == ATSPI_ROLE_PASSWORD_TEXT;
}

bool holdsTextValue(int atspiRole) {
    for (const auto role : kTextValueRoles) {
        if (role == atspiRole)
            return true;
    }
    return false;
}

bool isWindowRole(int atspiRole) {
    for (const auto role : kWindowRoles) {
        if (role == atspiRole)
            return true;
    }
    return false;
}

} // namespace kavro::platform::linux_desktop
