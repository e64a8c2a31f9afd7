#pragma once

// What the two iDirect windows build alike: named buttons and the row that
// switches between Evolution and Infinity, with "For all channels", "Load"
// and "Cancel".

class QPushButton;
class QRadioButton;
class QString;
class QVBoxLayout;

namespace ardyn {

QPushButton* namedButton(const char* name, const QString& text);
QRadioButton* namedRadio(const char* name, const QString& text);

struct TIDirectFormatRow {
    enum Format { Evolution, Infinity };
    QRadioButton* evolution = nullptr;
    QRadioButton* infinity = nullptr;
    QPushButton* forAllChannels = nullptr;
    QPushButton* load = nullptr;
    QPushButton* cancel = nullptr;
};

// Adds the row under a window's fields, the window's own format checked.
TIDirectFormatRow addIDirectFormatRow(QVBoxLayout* column, TIDirectFormatRow::Format own);

} // namespace ardyn
