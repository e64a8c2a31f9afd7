#pragma once

// Window texts as data: per window a table of (object name, property,
// condition, Russian, English). Lists hold their items separated by '\n'.

#include <QString>

#include <cstddef>

namespace ardyn::texts {

enum class TextProperty {
    Caption,     // button, label, group, menu, action, tab page or window caption
    Hint,        // tool tip
    Items,       // list items (the selected index is kept)
    Cell00,      // a grid's top-left cell
    HeaderItems, // a grid's column headers
};

// When a row applies.
enum class TextCondition {
    Always,
    IDirect,
    NotIDirect,
    DirectWay,
    NotDirectWay,
    ATdma,
    SelectableNotATdma, // modulation selectable, mode other than A-TDMA
    LcTypeAbove2,
    LcTypeAtMost2,
};

struct WindowText {
    const char* object;
    TextProperty property;
    TextCondition condition;
    const char* russian; // UTF-8
    const char* english;
};

struct WindowTextTable {
    const WindowText* rows;
    std::size_t count;
};

// TranslateMainForm (the rows that are not composed from messages).
WindowTextTable mainFormTexts();
// TranslateRunUnit: the start window.
WindowTextTable runUnitTexts();
// The device-parameters window.
WindowTextTable devParamTexts();
// TranslateVerInfForm: the about window.
WindowTextTable verInfTexts();
// TranslateUWOptionsForm: the unique-word options window.
WindowTextTable uwOptionsTexts();
// TranslateIdrOptions: the iDirect Evolution and Infinity windows.
WindowTextTable idrOptionsTexts();
// TranslateATdmaOptions: the A-TDMA window.
WindowTextTable aTdmaOptionsTexts();
// TranslateHistogram: the packet statistics window.
WindowTextTable histogramTexts();
// TranslateVectDiagForm: the vector diagram.
WindowTextTable vectDiagTexts();
// TranslateSpectrForm: the spectrum window.
WindowTextTable spectrTexts();
// The counter synchronisation windows (TranslateSyncForm); the progress
// window's stage texts (stages 0 .. 8, else empty); the Client tab's line
// on the allowed synchronising stations.
WindowTextTable syncTexts();
// The options window (TranslateOptionsForm).
WindowTextTable optionsTexts();
QString syncStageText(int stage, int language);
QString syncAllowedServersText(const QString& servers, int language);
// A step of a synchronisation that failed, and the end of a run with failures.
QString syncFailureText(const QString& what, int language);
QString syncFinishedWithErrorsText(int language);
// The data server's allowed receiving hosts, for the options window.
QString allowedReceiversText(const QString& hosts, int language);
// The panorama window (TranslatePanForm).
WindowTextTable panTexts();
// The change history of the about window, per language.
const char* changeHistory(int language);

} // namespace ardyn::texts
