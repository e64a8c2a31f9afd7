#pragma once

// The start window: lists and probes the boards, lets the operator (or the
// launch parameters, or the remembered default board) choose a board and a
// TDMA mode, and asks the program to open the main window on it.

#include "console_logic/DeviceProbe.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

namespace ardyn {

class AppContext;
class TBoardLibraries;
class TfmDevParam;
struct TProgramSettings;

class TfmRun : public QWidget {
    Q_OBJECT
public:
    TfmRun(AppContext& ctx, TBoardLibraries& libs, TProgramSettings& settings, TfmDevParam& devParam,
           QWidget* parent = nullptr);

    // Lists the boards again.
    void Rescan();
    // TranslateRunUnit: the window's captions in UiLanguage.
    void TranslateRunUnit();

    // The user may operate the boards (replaced by tests).
    std::function<bool()> privilegeTest;

    // The chosen board would not open (reason: why): the window is the
    // operator's again and says it.
    void boardRefused(const QString& reason);

    // How many times the window went through its show (listing the boards).
    int showCount() const { return showCount_; }

    std::int32_t SelectedDev = -1;
    std::vector<DevsParams> DevArr;
    bool UseDefaultDevParamOldState = false;

signals:
    // The chosen board (device number) is to be opened in the main window.
    void connectRequested(std::uint8_t deviceNumber);
    // The operator ended the program.
    void exitRequested();
    // A start by launch parameters at a station without an operator cannot
    // go on (the board it names is busy): the program ends with exit code 1.
    void unattendedStartFailed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    // What the start window says when the board to connect to by itself is
    // not listed; empty when there is none to look for.
    QString missingBoardText() const;
    void btnConnectClick();
    void chooseRow(int row);
    void rowToggled(int row, bool checked);
    void setControlsEnabled(bool enabled);
    void checkMode(TmTDMA mode);
    TmTDMA checkedMode() const;
    int checkedRow() const;

    AppContext& ctx_;
    TBoardLibraries& libs_;
    TProgramSettings& settings_;
    TfmDevParam& devParam_;
    int highlightedRow_ = -1;
    int showCount_ = 0;

    QTableWidget* asgRunDevGrid;
    QButtonGroup* rowButtons_;
    QLabel* memConnectDev;
    QCheckBox* chbDefaultDev;
    QGroupBox* gbTdmaMode;
    QButtonGroup* modeButtons_;
    QPushButton* btnConnect;
    QPushButton* btnRescan;
    QPushButton* btnExit;
    QTimer* ReadyToConnectTimer;
};

} // namespace ardyn
