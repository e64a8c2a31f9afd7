#pragma once

// The burst list beside the constellation: one row per burst of the current
// channel (start in UTC and in the stream, length, power, MER, EVM, offset),
// the newest few thousand, a filter by length and power, statistics per
// column, pause, clear and CSV export. Choosing a row hands its symbols to
// the constellation. The computation is display/BurstList.
//
// Paused, the list holds the rows it showed (a copy of the table, sharing
// the symbols) while the table goes on collecting: the filter and the CSV
// work on the held rows. Live, the view follows the table four times a
// second by taking the new rows in and the rows the table let go out (no
// reset of the whole view), its columns sized once for the widest values.

#include "display/BurstList.h"
#include "display/ui/DisplayParts.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAbstractTableModel;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QTimer;
class QToolButton;

namespace ardyn {

class IMessageBox;
class TStringsClass;
class TBurstRowsModel;

class TBurstListPanel : public QWidget {
    Q_OBJECT
public:
    struct Host {
        IMessageBox* messages = nullptr;
        const TStringsClass* strings = nullptr;
        PictureChooser chooseFile; // where the CSV goes (asked like a picture's file)
        std::function<QString()> dataFolder;
    };
    explicit TBurstListPanel(Host host, QWidget* parent = nullptr);
    ~TBurstListPanel() override;

    // The channel's framing and measuring; a change starts the list anew.
    void setup(const TBurstCollector::Setup& setup);
    // Starts the list anew (another channel, or the stream was not followed
    // for a while): rows, choice, positions and numbers.
    void restart();
    // The next words of the channel's IQ stream (when its last word came).
    void feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs);
    // Words went by unseen: the open burst is dropped (counted and shown).
    void gap(std::uint64_t samples);
    void clear();
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    // The table that collects, and the one the view shows (held while paused).
    const TBurstTable& table() const { return table_; }
    const TBurstTable& shownTable() const { return paused_ ? held_ : table_; }
    TBurstTable::Filter filter() const;
    // The statistics as shown, and the rows the view shows now.
    TBurstTable::Statistics shownStatistics() const;
    int shownRows() const;
    // The row the view shows at a place (none past its end).
    std::optional<TBurstRow> shownRow(int shownRow) const;
    // Chooses a shown row (tests; the operator clicks).
    void chooseRow(int shownRow);
    // Leaves a chosen row (back to the live constellation).
    void leaveChoice();
    bool hasChoice() const;
    // Writes the rows the view shows to a CSV file and says how many.
    void exportCsv();
    void translate(int language);
    // Brings the view up to the table now (the timer does it four times a second).
    void refresh();
    // What the list says of itself (count, rate, bursts not listed; the export).
    QString countText() const;
    QString exportText() const;

    QTableView* tvBursts = nullptr;
    QTableWidget* sgBurstStats = nullptr;

signals:
    // A burst was listed (also while paused: the list keeps them).
    void burstListed(const TBurstRow& row);
    // The operator chose a row: its symbols (empty once given back).
    void burstChosen(const std::vector<std::complex<float>>& symbols);
    // The choice was left (back to the live constellation).
    void choiceLeft();

private:
    void showStatistics();
    // The view anew from the shown table (filter changed, pause or resume).
    void rebuild();
    void sizeColumns();

    Host host_;
    std::unique_ptr<TBurstCollector> collector_;
    TBurstTable table_;
    TBurstTable held_; // the rows shown when the list was paused
    // The bursts not listed as they stood then: the paused list says what it held.
    struct NotListed {
        std::uint64_t cut = 0, hidden = 0, notEstimated = 0;
    };
    NotListed notListed() const;
    NotListed heldNotListed_;
    TBurstRowsModel* model_ = nullptr;
    std::optional<std::uint64_t> chosenLife_; // the chosen row's index in the table's life
    bool paused_ = false;
    bool dirty_ = false;
    int language_ = 0;

    QToolButton* btnPause_ = nullptr;
    QPushButton* btnClear_ = nullptr;
    QPushButton* btnExport_ = nullptr;
    QPushButton* btnLive_ = nullptr;
    QSpinBox* seMinSymbols_ = nullptr;
    QSpinBox* seMaxSymbols_ = nullptr;
    QDoubleSpinBox* seMinPower_ = nullptr;
    QLabel* lblCount_ = nullptr;
    QLabel* lblExport_ = nullptr;
    int exported_ = -1; // rows the latest export wrote (-1: none yet)
    QString exportedFile_;
    QTimer* refreshTimer_ = nullptr;
};

} // namespace ardyn
