#include "ui/settings/permissions_section.h"

#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "ui/design/async_button.h"
#include "ui/design/button_style.h"
#include "ui/design/color.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_text.h"
#include "ui/settings/settings_texts.h"
#include "ui/symbols/symbol_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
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

QCoro::Task<PermissionObstacle> PermissionAccess::obstacle(SettingsPermission) {
    co_return PermissionObstacle::none;
}

namespace {

QString noteText(QLatin1String text) {
    return QCoreApplication::translate("PermissionsSection", text.data());
}

QString obstacleNote(PermissionObstacle obstacle) {
    switch (obstacle) {
    case PermissionObstacle::noSoundServer:
        return noteText(SettingsTexts::noSoundServerNote);
    case PermissionObstacle::noMicrophone:
        return noteText(SettingsTexts::noMicrophoneNote);
    case PermissionObstacle::none:
        break;
    }
    return {};
}

QString refusedNote(SettingsPermission permission) {
    return noteText(permission == SettingsPermission::accessibility ? SettingsTexts::accessibilityRefusedNote
                                                                    : SettingsTexts::screenRefusedNote);
}

QString noSettingsNote(SettingsPermission permission) {
    return noteText(permission == SettingsPermission::accessibility
                        ? SettingsTexts::noAccessibilitySettingsNote
                        : SettingsTexts::noSoundSettingsNote);
}

} // namespace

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
    setNote(permission, {});
    emit allowedPermissionsChanged();
}

QString PermissionsSectionModel::note(SettingsPermission permission) const {
    const auto found = m_notes.find(permission);
    return found != m_notes.end() ? found->second.text : QString();
}

void PermissionsSectionModel::setNote(SettingsPermission permission, QString text, bool obstacle) {
    if (note(permission) == text)
        return;
    if (text.isEmpty()) {
        m_notes.erase(permission);
    } else {
        KLOG(LogLevel::kRecoverable, SettingsTexts::grantAccessCannotAct, static_cast<int>(permission), text);
        m_notes[permission] = Note{std::move(text), obstacle};
    }
    emit notesChanged();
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
        if (!granted) {
            // A note that the desktop cannot give it goes once that changed.
            const auto shown = self->m_notes.find(permission);
            if (shown != self->m_notes.end() && shown->second.obstacle) {
                const PermissionObstacle obstacle = co_await self->m_permissions.obstacle(permission);
                if (!self)
                    co_return;
                if (obstacle == PermissionObstacle::none)
                    self->setNote(permission, {});
            }
            continue;
        }
        if (permission == SettingsPermission::accessibility)
            self->m_defaults.setHasGrantedAccessibility(true);
        self->allow(permission);
    }
}

QCoro::Task<void> PermissionsSectionModel::request(QPointer<PermissionsSectionModel> self,
                                                   SettingsPermission permission) {
    if (!self)
        co_return;
    // Where the desktop cannot give it, neither asking nor its settings help: say so.
    const PermissionObstacle obstacle = co_await self->m_permissions.obstacle(permission);
    if (!self)
        co_return;
    if (obstacle != PermissionObstacle::none) {
        self->setNote(permission, obstacleNote(obstacle), true);
        co_return;
    }
    if (self->m_defaults.boolValue(askedForKey(permission))) {
        // Asked before: the desktop's own settings are where it is granted now.
        const bool opened = self->m_permissions.openSettings(permission);
        self->setNote(permission, opened ? QString() : noSettingsNote(permission));
        co_return;
    }
    const bool granted = co_await self->m_permissions.request(permission);
    if (!self)
        co_return;
    if (granted)
        self->allow(permission);
    else
        self->setNote(permission, refusedNote(permission));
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
        QWidget* caption = SettingsLayout::captionBlock(texts.title, texts.explanation, cell);
        auto* note = new SettingsText(QString(), TextStyle::caption, caption);
        note->setOpacity(0.7);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        note->hide();
        caption->layout()->addWidget(note);
        cell->contentLayout()->addWidget(caption);
        m_rows.push_back({texts.permission, cell, nullptr, false, note});
    }
    refresh();
    connect(m_model, &PermissionsSectionModel::allowedPermissionsChanged, this, &PermissionsSection::refresh);
    connect(m_model, &PermissionsSectionModel::notesChanged, this, &PermissionsSection::showNotes);
}

QLabel* PermissionsSection::noteLabel(SettingsPermission permission) const {
    for (const Row& row : m_rows) {
        if (row.permission == permission)
            return row.note;
    }
    return nullptr;
}

void PermissionsSection::showNotes() {
    for (Row& row : m_rows) {
        const QString text = m_model->note(row.permission);
        row.note->setSourceText(text);
        row.note->setVisible(!text.isEmpty());
    }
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
