#pragma once

// What a screen reader announces for the buttons of a window: the ones it
// would call by nothing, or by a symbol's name ("arrow.right", "paperplane",
// "xmark circle") instead of what they do; what it finds by a name; and
// what reads a text.
//
//   EXPECT_EQ(buttonsNotNamedByTheirAction(window), QStringList{});

#include "ui/symbols/sf_symbol.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kavro::test {

// Every symbol name of the catalogue, as written and as spoken (dots as spaces).
inline const QSet<QString>& symbolNames() {
    static const QSet<QString> names = [] {
        QSet<QString> all;
        for (std::size_t i = 0; i < kSFSymbolCount; ++i) {
            const QString name = sfSymbolRawValue(static_cast<SFSymbolName>(i)).toString();
            all.insert(name);
            all.insert(QString(name).replace(u'.', u' '));
        }
        return all;
    }();
    return names;
}

// The buttons under `root` (itself included, hidden ones too: they show on
// hover or later) whose announced name is empty or a symbol's name, each as
// "Class: 'name' in Parent in Grandparent ...".
inline QStringList buttonsNotNamedByTheirAction(const QWidget& root) {
    QList<const QAbstractButton*> buttons;
    if (const auto* self = qobject_cast<const QAbstractButton*>(&root))
        buttons.append(self);
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
        buttons.append(button);
    QStringList unnamed;
    for (const QAbstractButton* button : buttons) {
        const QString name = button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        // Symbols are named in lower case: "Video", a filter, is a word; "video" a symbol's name.
        const QString spoken = name.trimmed();
        if (spoken.isEmpty() || (spoken == spoken.toLower() && symbolNames().contains(spoken))) {
            QString where;
            for (const QObject* up = button->parent(); up != nullptr && up != &root; up = up->parent())
                where += QStringLiteral(" in ") + QString::fromLatin1(up->metaObject()->className());
            unnamed.append(QString::fromLatin1(button->metaObject()->className()) + QStringLiteral(": '") +
                           name + u'\'' + where);
        }
    }
    return unnamed;
}

// Every object of the accessibility tree under `root`, itself included, hidden ones too.
inline QList<QAccessibleInterface*> accessiblesUnder(QWidget& root) {
    QList<QAccessibleInterface*> all;
    QList<QAccessibleInterface*> toVisit{QAccessible::queryAccessibleInterface(&root)};
    while (!toVisit.isEmpty()) {
        QAccessibleInterface* node = toVisit.takeFirst();
        if (node == nullptr || !node->isValid())
            continue;
        all.append(node);
        for (int i = 0; i < node->childCount(); ++i)
            toVisit.append(node->child(i));
    }
    return all;
}

// Every object of the accessibility tree under `root` (itself included, hidden
// ones too) that a screen reader, or a script driving the window, finds by
// `name` (case aside, as a capitalised caption reads the same).
//
//   EXPECT_EQ(accessiblesNamed(window, "Address"), QList<QObject*>{&addressField});
inline QList<QObject*> accessiblesNamed(QWidget& root, const QString& name) {
    QList<QObject*> named;
    for (QAccessibleInterface* node : accessiblesUnder(root))
        if (node->text(QAccessible::Name).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            named.append(node->object());
    return named;
}

// The objects of the accessibility tree under `root` (itself included) whose
// name or description holds `text`: a screen reader reads it once for each.
//
//   ASSERT_EQ(accessiblesSaying(notice, sentence).size(), 1) << "read once";
inline QList<QAccessibleInterface*> accessiblesSaying(QWidget& root, const QString& text) {
    QList<QAccessibleInterface*> saying;
    for (QAccessibleInterface* node : accessiblesUnder(root))
        if (node->text(QAccessible::Name).contains(text, Qt::CaseInsensitive) ||
            node->text(QAccessible::Description).contains(text, Qt::CaseInsensitive))
            saying.append(node);
    return saying;
}

} // namespace kavro::test
