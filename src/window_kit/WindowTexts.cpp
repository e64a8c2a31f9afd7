/*
 * Turns the rows of a text table into properties of live Qt objects. applyWindowTexts walks the
 * table in order, drops rows whose condition does not hold, finds the object by name, picks the
 * Russian or English string and passes it to the setter for the row's property. The object's
 * runtime type then decides which Qt call is made, so a list or grid row naming another kind of
 * object changes nothing. windowText reads the same tables but returns a string instead of
 * touching a widget. Nothing is remembered between calls, so a window changes language by being
 * run through its table again.
 */
#include "window_kit/WindowTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cstring>

namespace ardyn {

using texts::TextCondition;
using texts::TextProperty;

// With all flags at their default false, rows marked NotIDirect, NotDirectWay and LcTypeAtMost2
// still apply.
bool TextConditions::holds(TextCondition c) const {
    switch (c) {
    case TextCondition::Always:
        return true;
    case TextCondition::IDirect:
        return iDirect;
    case TextCondition::NotIDirect:
        return !iDirect;
    case TextCondition::DirectWay:
        return directWay;
    case TextCondition::NotDirectWay:
        return !directWay;
    case TextCondition::ATdma:
        return aTdma;
    // Needs both flags, so it is not the opposite of ATdma: with modulationSelectable and aTdma
    // both false, neither condition holds and neither row is applied.
    case TextCondition::SelectableNotATdma:
        return modulationSelectable && !aTdma;
    case TextCondition::LcTypeAbove2:
        return lcTypeAbove2;
    case TextCondition::LcTypeAtMost2:
        return !lcTypeAbove2;
    }
    // Reached only by a value outside the enumeration; such a row is treated as not applying.
    return false;
}

void setItemsKeepingIndex(QObject* list, const QStringList& items) {
    if (auto* combo = qobject_cast<QComboBox*>(list)) {
        const int index = combo->currentIndex();
        // Clearing and refilling moves the current index; unblocked, the combo's slots would take
        // that for a new choice by the operator.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(items);
        // With 3 items, index 1 stays 1, index 5 becomes 2 and -1 (nothing selected) becomes 0.
        // The empty case is split off because std::clamp must not get an upper bound of -1 below
        // its lower bound 0.
        combo->setCurrentIndex(items.isEmpty() ? -1 : std::clamp(index, 0, static_cast<int>(items.size()) - 1));
    } else if (auto* listWidget = qobject_cast<QListWidget*>(list)) {
        const QSignalBlocker block(listWidget);
        // Renames existing rows in place, so the selection stays. Rows are neither added nor
        // removed: a list of 4 rows given 8 names takes the first 4, and surplus rows keep their
        // old text.
        for (int i = 0; i < listWidget->count() && i < items.size(); ++i)
            listWidget->item(i)->setText(items[i]);
    }
}

namespace {

// The order of the casts matters: buttons, labels, groups and menus are QWidgets too, so the
// general widget branch must come last or they would get a window title instead of their visible
// text.
void setCaption(QObject* object, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(object))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(object))
        group->setTitle(text);
    else if (auto* menu = qobject_cast<QMenu*>(object))
        menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setText(text);
    else if (auto* widget = qobject_cast<QWidget*>(object)) {
        // A page of a tab widget takes the caption on its tab; a window as its title.
        for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                // indexOf gives -1 when the widget merely lies somewhere inside a page, and the
                // climb goes on. The climb is needed even for a page itself, because QTabWidget
                // keeps its pages in an inner stacked widget.
                const int index = tabs->indexOf(widget);
                if (index >= 0) {
                    tabs->setTabText(index, text);
                    return;
                }
            }
        }
        widget->setWindowTitle(text);
    }
}

void setHint(QObject* object, const QString& text) {
    // QAction is not a QWidget, so it needs its own branch.
    if (auto* action = qobject_cast<QAction*>(object))
        action->setToolTip(text);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setToolTip(text);
}

} // namespace

// The first matching row in table order wins; the property is part of the key because one object
// may have both a Caption and a Hint row. Any language other than 0 gives English here, while
// applyWindowTexts ignores values other than 0 and 1.
QString windowText(const texts::WindowTextTable& table, const char* object, TextProperty property, int language,
                   const TextConditions& conditions) {
    for (std::size_t i = 0; i < table.count; ++i) {
        const texts::WindowText& row = table.rows[i];
        if (row.property == property && std::strcmp(row.object, object) == 0 && conditions.holds(row.condition))
            return QString::fromUtf8(language == 0 ? row.russian : row.english);
    }
    return {};
}

void applyWindowTexts(QWidget* window, const texts::WindowTextTable& table, int language,
                      const TextConditions& conditions) {
    if (language != 0 && language != 1)
        return;
    // When two applicable rows name the same object and property, the later one stays, the reverse
    // of windowText.
    for (std::size_t i = 0; i < table.count; ++i) {
        const texts::WindowText& row = table.rows[i];
        if (!conditions.holds(row.condition))
            continue;
        const QString name = QString::fromLatin1(row.object);
        // findChild searches descendants only, so the window's own name is compared first. A table
        // may serve several windows: the title row of the other one finds no object and is
        // skipped.
        QObject* object = window->objectName() == name ? window : window->findChild<QObject*>(name);
        if (!object)
            continue; // a control of a later part of the window
        const QString text = QString::fromUtf8(language == 0 ? row.russian : row.english);
        switch (row.property) {
        case TextProperty::Caption:
            setCaption(object, text);
            break;
        case TextProperty::Hint:
            setHint(object, text);
            break;
        case TextProperty::Items:
            setItemsKeepingIndex(object, text.split(QLatin1Char('\n')));
            break;
        case TextProperty::Cell00:
            if (auto* grid = qobject_cast<QTableWidget*>(object)) {
                // A cell has no item until one is set; the table owns the item it is given.
                if (!grid->item(0, 0))
                    grid->setItem(0, 0, new QTableWidgetItem);
                grid->item(0, 0)->setText(text);
            }
            break;
        case TextProperty::HeaderItems:
            // split keeps empty parts, so a string starting with '\n' leaves the first column's
            // header blank.
            if (auto* grid = qobject_cast<QTableWidget*>(object))
                grid->setHorizontalHeaderLabels(text.split(QLatin1Char('\n')));
            break;
        }
    }
}

} // namespace ardyn
