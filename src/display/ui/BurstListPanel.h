#pragma once

// The burst list beside the constellation: one row per burst of the current
// channel (start in UTC and in the stream, length, power, MER, EVM, offset),
// the newest few thousand, a filter by length and power, statistics per
// column, pause, clear and CSV export. Choosing a row hands its symbols to
// the constellation. The computation is display/BurstList.

#include "display/BurstList.h"
#include "display/ui/DisplayParts.h"

#include <QWidget>

#include <memory>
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
    // The next words of the channel's IQ stream (when its last word came).
    void feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs);
    // Words went by unseen: the open burst is dropped (counted and shown).
    void gap(std::uint64_t samples);
    void clear();
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    const TBurstTable& table() const { return table_; }
    TBurstTable::Filter filter() const;
    // The statistics as shown, and the rows the view shows now.
    TBurstTable::Statistics shownStatistics() const;
    int shownRows() const;
    // Chooses a shown row (tests; the operator clicks).
    void chooseRow(int shownRow);
    void exportCsv();
    void translate(int language);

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
    void refresh();
    void showStatistics();

    Host host_;
    std::unique_ptr<TBurstCollector> collector_;
    TBurstTable table_;
    TBurstRowsModel* model_ = nullptr;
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
    QTimer* refreshTimer_ = nullptr;
};

} // namespace ardyn
