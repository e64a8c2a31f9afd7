#pragma once

// Applies a window-text table to a window: finds each object by name and
// sets the property of its row in the language, keeping list selections.

#include "window_kit/texts/WindowText.h"

#include <QWidget>

namespace ardyn {

struct TextConditions {
    bool iDirect = false;
    bool directWay = false;
    bool aTdma = false;
    bool modulationSelectable = false;
    bool lcTypeAbove2 = false;

    bool holds(texts::TextCondition c) const;
};

// Language 0 Russian, 1 English; any other value changes nothing.
void applyWindowTexts(QWidget* window, const texts::WindowTextTable& table, int language,
                      const TextConditions& conditions = {});

// The text of one row of a table (the first that applies); empty when none.
QString windowText(const texts::WindowTextTable& table, const char* object, texts::TextProperty property,
                   int language, const TextConditions& conditions = {});

// Replaces a list's items keeping its selected index (clamped to the new items).
void setItemsKeepingIndex(QObject* list, const QStringList& items);

} // namespace ardyn
