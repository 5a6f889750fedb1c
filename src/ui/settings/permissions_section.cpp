#include "ui/settings/permissions_section.h"

#include "foundation/interval_timer.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "ui/design/async_button.h"
#include "ui/design/button_style.h"
#include "ui/design/color.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_texts.h"
#include "ui/symbols/symbol_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kavro {

QLatin1String askedForKey(SettingsPermission permission) {
    switch (permission) {
    case SettingsPermission::accessibility:
        return PermissionKeys::hasAskedForAccessibility;
    case SettingsPermission::screen:
        return PermissionKeys::hasAskedForScreen;
    case SettingsPermission::microphone:
        break;
    }
    return PermissionKeys::hasAskedForMicrophone;
}

// --- PermissionsSectionModel ---

PermissionsSectionModel::PermissionsSectionModel(PermissionAccess& permissions, UserDefaults& defaults,
                                                 QObject* parent)
    : QObject(parent)
    , m_permissions(permissions)
    , m_defaults(defaults) {}

PermissionsSectionModel::~PermissionsSectionModel() = default;

QCoro::Task<void> PermissionsSectionModel::checkPermissions() {
    return check(QPointer<PermissionsSectionModel>(this));
}

QCoro::Task<void> PermissionsSectionModel::grant(SettingsPermission permission) {
    return request(QPointer<PermissionsSectionModel>(this), permission);
}

void PermissionsSectionModel::allow(SettingsPermission permission) {
    if (m_allowed.contains(permission))
        return;
    m_allowed.append(permission);
    emit allowedPermissionsChanged();
}

QCoro::Task<void> PermissionsSectionModel::check(QPointer<PermissionsSectionModel> self) {
    for (const SettingsPermission permission : kAllSettingsPermissions) {
        if (!self)
            co_return;
        // The screen is looked at only once it has been asked for, so a check never prompts.
        if (permission == SettingsPermission::screen && !self->m_defaults.hasAskedForScreen())
            continue;
        const bool granted = co_await self->m_permissions.isGranted(permission);
        if (!self)
            co_return;
        if (!granted)
            continue;
        if (permission == SettingsPermission::accessibility)
            self->m_defaults.setHasGrantedAccessibility(true);
        self->allow(permission);
    }
}

QCoro::Task<void> PermissionsSectionModel::request(QPointer<PermissionsSectionModel> self,
                                                   SettingsPermission permission) {
    if (!self)
        co_return;
    if (self->m_defaults.boolValue(askedForKey(permission))) {
        // Asked before: the desktop's own settings are where it is granted now.
        (void)self->m_permissions.openSettings(permission);
        co_return;
    }
    const bool granted = co_await self->m_permissions.request(permission);
    if (self && granted)
        self->allow(permission);
}

// --- PermissionsSection ---

namespace {

struct RowTexts {
    SettingsPermission permission;
    QLatin1String title;
    QLatin1String explanation;
};

constexpr RowTexts kRows[] = {
    {SettingsPermission::accessibility, SettingsTexts::accessibilityTitle,
     SettingsTexts::accessibilityExplanation},
    {SettingsPermission::screen, SettingsTexts::screenTitle, SettingsTexts::screenExplanation},
};

} // namespace

PermissionsSection::PermissionsSection(PermissionAccess& permissions, UserDefaults& defaults,
                                       std::unique_ptr<IntervalTimer> timer, QWidget* parent)
    : QWidget(parent)
    , m_model(new PermissionsSectionModel(permissions, defaults, this))
    , m_timer(std::move(timer)) {
    QVBoxLayout* layout = SettingsLayout::sectionLayout(*this);
    SettingsLayout::addTitle(*layout, SettingsTexts::permissionsTitle);
    QVBoxLayout* column = SettingsLayout::addCellColumn(*layout);
    for (const RowTexts& texts : kRows) {
        SettingsCell* cell = SettingsLayout::addCell(*column);
        cell->contentLayout()->addWidget(SettingsLayout::captionBlock(texts.title, texts.explanation, cell));
        m_rows.push_back({texts.permission, cell, nullptr, false});
    }
    refresh();
    connect(m_model, &PermissionsSectionModel::allowedPermissionsChanged, this, &PermissionsSection::refresh);
}

PermissionsSection::~PermissionsSection() {
    if (m_timer)
        m_timer->stop();
}

QWidget* PermissionsSection::control(SettingsPermission permission) const {
    for (const Row& row : m_rows) {
        if (row.permission == permission)
            return row.control;
    }
    return nullptr;
}

void PermissionsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Checked while on screen: a sheet built ahead and hidden again
    // (standby.h) checks nothing until it shows.
    if (m_started)
        return;
    m_started = true;
    startDetached(m_model->checkPermissions());
    if (m_timer) {
        const QPointer<PermissionsSectionModel> model(m_model);
        m_timer->start(PermissionsSectionModel::kCheckInterval, [model] {
            if (model)
                startDetached(model->checkPermissions());
        });
    }
}

void PermissionsSection::hideEvent(QHideEvent* event) {
    if (m_started && m_timer)
        m_timer->stop();
    m_started = false;
    QWidget::hideEvent(event);
}

void PermissionsSection::refresh() {
    for (Row& row : m_rows) {
        const bool mark = m_model->isAllowed(row.permission);
        if (row.control != nullptr && row.showsMark == mark)
            continue;
        if (row.control != nullptr) {
            row.control->hide();
            row.control->deleteLater();
        }
        if (mark) {
            auto* symbol = new SymbolView(SFSymbol::checkmark_circle, row.cell);
            symbol->setResizable(true);
            symbol->setFixedSize(20, 20);
            symbol->setWeight(SymbolWeight::bold);
            symbol->setColor(Color::accentBlue.resolve(palette()));
            row.control = symbol;
        } else {
            const QPointer<PermissionsSectionModel> model(m_model);
            const SettingsPermission permission = row.permission;
            row.control = new AsyncButton(
                SettingsPermissionsButtonStyle(false), ButtonLabel(QString(SettingsTexts::grantAccess)),
                [model, permission]() -> QCoro::Task<void> {
                    return model ? model->grant(permission) : []() -> QCoro::Task<void> { co_return; }();
                },
                row.cell);
        }
        static_cast<SettingsCell*>(row.cell)->contentLayout()->addWidget(row.control);
        row.showsMark = mark;
    }
}

} // namespace kavro
