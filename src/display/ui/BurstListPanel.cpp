/*
 * Lists the bursts a collector finds in a stream of words, with filters, statistics, pause, choice
 * of one burst and export to CSV. feed() puts bursts into the live table and sets dirty_; a timer
 * lets refresh() bring the model, the scroll position and the statistics up to date. The model
 * holds no rows itself, just their indices in the table's life, which stay valid while older rows
 * drop out. Pausing shows a held copy while collecting goes on. A change of filter or table goes
 * through rebuild(), as follow() can only continue the same view.
 */
#include "display/ui/BurstListPanel.h"

#include "app/MessageBox.h"
#include "app/StringsClass.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>

namespace ardyn {

namespace {

// The order is shared by kHeaders, the widths in sizeColumns() and the statistics, which cover
// ColSymbols to the end: 8 - 3 = 5 columns. Moving or adding a column means changing these
// together.
enum Col { ColNumber, ColStart, ColPosition, ColSymbols, ColPower, ColMer, ColEvm, ColOffset, ColCount };

// First index: 0 Russian, 1 English; second: Col. The text is UTF-8 and has to be read with
// fromUtf8.
const char* const kHeaders[2][ColCount] = {
    {"№", "Начало, UTC", "Отсчёт", "Символов", "Мощность, дБПШ", "MER, дБ", "EVM, %", "Сдвиг, Гц"},
    {"#", "Start, UTC", "Sample", "Symbols", "Power, dBFS", "MER, dB", "EVM, %", "Offset, Hz"},
};

// Fixed decimals, with a dash for a value that could not be measured (NaN).
QString numberOf(double v, int decimals) {
    if (std::isnan(v))
        return QStringLiteral("-");
    // No "-0" for a value that rounds to nothing.
    const double unit = std::pow(10.0, -decimals) / 2;
    // With one decimal unit is 0.05, so -0.04 is written "0.0" where plain formatting would give
    // "-0.0".
    return QString::number(std::abs(v) < unit ? 0.0 : v, 'f', decimals);
}

// A cell drawn as plain text on its row's background: the rows change four
// times a second, and the style's full item drawing (focus, icon, check,
// eliding through a text layout) would cost most of a refresh.
class TPlainCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Asks the model for two roles only, alignment and text, so a role added to data() has no
    // effect on the drawing until it is read here.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        // Set for each cell, selected or not: the painter may still carry the pen of the cell
        // drawn before.
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const int alignment = index.data(Qt::TextAlignmentRole).toInt();
        painter->drawText(option.rect.adjusted(4, 0, -4, 0), alignment, index.data(Qt::DisplayRole).toString());
    }
};

} // namespace

// The rows of the shown table that pass the filter, newest last. It follows
// the table by taking rows in at the end and out at the front, so a refresh
// costs what changed, not what is kept.
class TBurstRowsModel : public QAbstractTableModel {
public:
    // Keeps a pointer, not a copy: the table must outlive the model or be replaced through
    // rebuild() before it goes.
    TBurstRowsModel(const TBurstTable& table, QObject* parent) : QAbstractTableModel(parent), table_(&table) {}

    // The view anew (another table, another filter).
    void rebuild(const TBurstTable& table, const TBurstTable::Filter& filter) {
        // A reset makes the view forget its current row and selection, so the caller has to put a
        // kept choice back afterwards.
        beginResetModel();
        table_ = &table;
        filter_ = filter;
        shown_.clear();
        // Back to the oldest row still held, so that take() looks at the whole table again.
        seen_ = table_->dropped();
        take();
        endResetModel();
    }
    // The rows the table let go out, the rows it took in since.
    void follow() {
        // shown_ ascends, so the rows that left are all at its front. With shown_ = {3, 5, 8} and
        // dropped() = 6, gone becomes 2, view rows 0 and 1 are removed and {8} stays.
        std::size_t gone = 0;
        while (gone < shown_.size() && shown_[gone] < table_->dropped())
            ++gone;
        if (gone > 0) {
            beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
            shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(gone));
            endRemoveRows();
        }
        // Rows may have come and gone between two refreshes. Without this step n would start below
        // dropped(), and the unsigned n - dropped() would wrap to a huge index.
        seen_ = std::max(seen_, table_->dropped());
        // Qt wants the number of new rows before they are inserted, so the filter runs twice: here
        // to count, then in take() to store. Both passes must see the same table and filter.
        std::size_t coming = 0;
        for (std::uint64_t n = seen_; n < table_->added(); ++n)
            coming += filter_.passes(table_->row(static_cast<std::size_t>(n - table_->dropped()))) ? 1 : 0;
        if (coming == 0) {
            // Rows that failed the filter are marked as seen too, or each refresh would test them
            // again.
            seen_ = table_->added();
            return;
        }
        const int first = static_cast<int>(shown_.size());
        beginInsertRows({}, first, first + static_cast<int>(coming) - 1);
        take();
        endInsertRows();
    }
    // The table's index of a shown row (none once it left the table).
    std::optional<std::size_t> tableIndex(int row) const {
        // The table may drop rows before follow() removes them from the view, so a shown row can
        // already be gone. Checking this before the subtraction keeps the unsigned difference from
        // wrapping.
        if (row < 0 || static_cast<std::size_t>(row) >= shown_.size() || shown_[static_cast<std::size_t>(row)] < table_->dropped())
            return std::nullopt;
        // From life to table index: life 8 with 6 rows dropped is index 2.
        const std::size_t i = shown_[static_cast<std::size_t>(row)] - table_->dropped();
        return i < table_->size() ? std::optional<std::size_t>(i) : std::nullopt;
    }
    // The shown row of a row's index in the table's life (-1: not shown).
    int rowOfLife(std::uint64_t life) const {
        // The binary search relies on shown_ being ascending, which holds as take() appends in
        // table order and follow() erases from the front.
        const auto at = std::lower_bound(shown_.begin(), shown_.end(), life);
        return at != shown_.end() && *at == life ? static_cast<int>(at - shown_.begin()) : -1;
    }
    // No range check here: the row must have been checked first, as chooseRow() does through
    // tableIndex().
    std::uint64_t lifeOf(int row) const { return shown_[static_cast<std::size_t>(row)]; }
    const TBurstTable& table() const { return *table_; }
    void setLanguage(int language) {
        language_ = language;
        emit headerDataChanged(Qt::Horizontal, 0, ColCount - 1);
    }

    int rowCount(const QModelIndex& parent) const override {
        // A table has no children, so a valid parent has no rows; the same goes for the columns.
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : ColCount; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColCount)
            return {};
        return QString::fromUtf8(kHeaders[language_ == 1 ? 1 : 0][section]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // A row that left the table since the last refresh gives an empty value for each role, and
        // its cell is painted blank until follow() removes it.
        const auto i = tableIndex(index.row());
        if (!i)
            return {};
        // Passed as a plain int because the delegate reads it back with toInt().
        if (role == Qt::TextAlignmentRole)
            return index.column() == ColStart ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        return cellText(table_->row(*i), index.column());
    }
    static QString cellText(const TBurstRow& r, int column) {
        switch (column) {
        case ColNumber:
            return QString::number(r.number);
        case ColStart:
            // Time of day only, in UTC, without the date: bursts of different days can show the
            // same start.
            return QDateTime::fromMSecsSinceEpoch(r.utcMs, Qt::UTC).toString(QStringLiteral("hh:mm:ss.zzz"));
        case ColPosition:
            return QString::number(r.position);
        case ColSymbols:
            return QString::number(r.symbols);
        case ColPower:
            return numberOf(r.measures.powerDbfs, 2);
        case ColMer:
            return numberOf(r.measures.merDb, 1);
        case ColEvm:
            return numberOf(r.measures.evmPercent, 1);
        case ColOffset:
            return numberOf(r.measures.offsetHz, 0);
        default:
            return {};
        }
    }

private:
    // The table's rows from seen_ on that pass the filter.
    void take() {
        // Has to run inside a begin/end pair of a reset or an insertion, since it changes the row
        // count the view relies on.
        for (std::uint64_t n = seen_; n < table_->added(); ++n)
            if (filter_.passes(table_->row(static_cast<std::size_t>(n - table_->dropped()))))
                shown_.push_back(n);
        seen_ = table_->added();
    }

    // Not owned; the panel switches it between its tables with rebuild().
    const TBurstTable* table_;
    // A copy from the last rebuild(): follow() goes on using it, so a changed filter box takes
    // effect through rebuild() alone.
    TBurstTable::Filter filter_;
    std::deque<std::uint64_t> shown_; // rows by their index in the table's life, ascending
    std::uint64_t seen_ = 0;          // the table's rows before it were looked at
    int language_ = 0;
};

// Widgets get their first values before the signals are connected, so no rebuild() runs while the
// model does not yet exist. translate() comes last because it writes to nearly all of them.
TBurstListPanel::TBurstListPanel(Host host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
    setObjectName(QStringLiteral("BurstListPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    btnPause_ = new QToolButton;
    btnPause_->setObjectName(QStringLiteral("btnBlPause"));
    btnPause_->setCheckable(true);
    btnLive_ = new QPushButton;
    btnLive_->setObjectName(QStringLiteral("btnBlLive"));
    // The enabled state of this button is also the record of a choice: hasChoice() reads it.
    btnLive_->setEnabled(false);
    btnClear_ = new QPushButton;
    btnClear_->setObjectName(QStringLiteral("btnBlClear"));
    btnExport_ = new QPushButton;
    btnExport_->setObjectName(QStringLiteral("btnBlExport"));
    bar->addWidget(btnPause_);
    bar->addWidget(btnLive_);
    bar->addWidget(btnClear_);
    bar->addWidget(btnExport_);
    bar->addStretch();
    outer->addLayout(bar);
    // The counts grow with the stream: their lines wrap and never widen the window.
    const auto growingLabel = [](const char* name) {
        auto* l = new QLabel;
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return l;
    };
    lblCount_ = growingLabel("lblBlCount");
    outer->addWidget(lblCount_);
    lblExport_ = growingLabel("lblBlExport");
    lblExport_->hide();
    outer->addWidget(lblExport_);

    auto* filters = new QHBoxLayout;
    const auto label = [](const char* name) {
        auto* l = new QLabel;
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    seMinSymbols_ = new QSpinBox;
    seMinSymbols_->setObjectName(QStringLiteral("seBlMinSymbols"));
    seMinSymbols_->setRange(0, static_cast<int>(TBurstCollector::kMaxSymbols));
    seMaxSymbols_ = new QSpinBox;
    seMaxSymbols_->setObjectName(QStringLiteral("seBlMaxSymbols"));
    seMaxSymbols_->setRange(0, static_cast<int>(TBurstCollector::kMaxSymbols));
    // A spin box starts at its minimum, which here would set the upper limit to 0 symbols.
    seMaxSymbols_->setValue(static_cast<int>(TBurstCollector::kMaxSymbols));
    seMinPower_ = new QDoubleSpinBox;
    seMinPower_->setObjectName(QStringLiteral("seBlMinPower"));
    seMinPower_->setRange(-200, 10);
    seMinPower_->setDecimals(1);
    // The lowest value stands for no limit at all, see filter().
    seMinPower_->setValue(-200);
    filters->addWidget(label("lblBlSymbols"));
    filters->addWidget(seMinSymbols_);
    filters->addWidget(new QLabel(QStringLiteral("…")));
    filters->addWidget(seMaxSymbols_);
    filters->addWidget(label("lblBlMinPower"));
    filters->addWidget(seMinPower_);
    filters->addStretch();
    outer->addLayout(filters);

    tvBursts = new QTableView;
    tvBursts->setObjectName(QStringLiteral("tvBursts"));
    // Starts on the live table, with an empty view until the first refresh() or rebuild().
    model_ = new TBurstRowsModel(table_, this);
    tvBursts->setModel(model_);
    tvBursts->setItemDelegate(new TPlainCellDelegate(tvBursts));
    tvBursts->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvBursts->setSelectionMode(QAbstractItemView::SingleSelection);
    tvBursts->verticalHeader()->hide();
    // Rows of one height and columns of set widths: the view never measures
    // its rows' contents (which would cost a pass over every row a refresh).
    tvBursts->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tvBursts->verticalHeader()->setDefaultSectionSize(tvBursts->fontMetrics().height() + 4);
    tvBursts->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    outer->addWidget(tvBursts, 1);

    // Rows are count, min, mean and max; the columns are those of the list from ColSymbols on.
    sgBurstStats = new QTableWidget(4, ColCount - ColSymbols);
    sgBurstStats->setObjectName(QStringLiteral("sgBurstStats"));
    sgBurstStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgBurstStats->setSelectionMode(QAbstractItemView::NoSelection);
    sgBurstStats->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgBurstStats->horizontalHeader()->setMinimumSectionSize(20);
    sgBurstStats->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const int rowHeight = sgBurstStats->fontMetrics().height() + 6;
    // Five heights for the header and the four rows, plus 4 pixels for the frame.
    sgBurstStats->setFixedHeight(rowHeight * 5 + 4);
    outer->addWidget(sgBurstStats);

    refreshTimer_ = new QTimer(this);
    // Bursts that arrive between two ticks share one refresh, so the cost of drawing does not grow
    // with the number of feed() calls.
    refreshTimer_->setInterval(250);
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        // While paused dirty_ simply stays set; leaving the pause rebuilds the view anyway.
        if (dirty_ && !paused_)
            refresh();
    });
    refreshTimer_->start();
    connect(btnPause_, &QToolButton::toggled, this, &TBurstListPanel::setPaused);
    connect(btnClear_, &QPushButton::clicked, this, &TBurstListPanel::clear);
    connect(btnExport_, &QPushButton::clicked, this, &TBurstListPanel::exportCsv);
    connect(btnLive_, &QPushButton::clicked, this, &TBurstListPanel::leaveChoice);
    for (QSpinBox* box : {seMinSymbols_, seMaxSymbols_})
        connect(box, &QSpinBox::valueChanged, this, &TBurstListPanel::rebuild);
    connect(seMinPower_, &QDoubleSpinBox::valueChanged, this, &TBurstListPanel::rebuild);
    connect(tvBursts->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                // An invalid index means the current row was cleared, which is not a choice.
                if (now.isValid())
                    chooseRow(now.row());
            });
    translate(0);
}

TBurstListPanel::~TBurstListPanel() = default;

// Called with the same four values it keeps the collector and the rows; a change in one of them
// starts a new collector and empties the list.
void TBurstListPanel::setup(const TBurstCollector::Setup& setup) {
    if (collector_) {
        const auto& s = collector_->setup();
        if (s.marks == setup.marks && s.modulation == setup.modulation && s.symbolRateHz == setup.symbolRateHz &&
            s.sampleRateHz == setup.sampleRateHz)
            return;
    }
    collector_ = std::make_unique<TBurstCollector>(setup);
    clear();
}

void TBurstListPanel::restart() {
    // The new collector is built before the assignment destroys the old one, whose setup it takes.
    if (collector_)
        collector_ = std::make_unique<TBurstCollector>(collector_->setup());
    // clear() alone leaves chosenLife_ and the "Live" button as they are, so the choice has to be
    // dropped here.
    leaveChoice();
    clear();
}

void TBurstListPanel::feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs) {
    // Words that come before the first setup() are dropped.
    if (!collector_)
        return;
    // Runs once for each burst the collector completes. The row goes into the live table and is
    // announced even while paused or when the filter hides it; the view itself is left to the
    // timer.
    collector_->feed(words, count, arrivedUtcMs, [this](TBurstRow row, std::vector<std::complex<float>> symbols) {
        table_.add(row, std::move(symbols));
        dirty_ = true;
        emit burstListed(row);
    });
}

void TBurstListPanel::gap(std::uint64_t samples) {
    if (collector_)
        collector_->gap(samples);
    // A gap may change the counts of lost bursts without adding a row, so the count line needs a
    // refresh of its own.
    dirty_ = true;
}

void TBurstListPanel::clear() {
    table_.clear();
    // Paused, the view shows the held copy, so that has to be emptied as well; the loss counts are
    // taken anew to match it.
    if (paused_) {
        held_ = table_;
        heldNotListed_ = notListed();
    }
    rebuild();
}

void TBurstListPanel::setPaused(bool paused) {
    // Also ends the loop through the button: setChecked() below emits toggled, which calls this
    // method again with the value already set.
    if (paused == paused_)
        return;
    // Paused, the view holds the rows it shows: those up to its last refresh.
    if (paused) {
        // Must come before paused_ is set, since a paused refresh() leaves the rows alone. The
        // copy then matches what is on screen.
        refresh();
        held_ = table_;
        heldNotListed_ = notListed();
    }
    paused_ = paused;
    btnPause_->setChecked(paused);
    rebuild();
    // Released only after rebuild(), as until then the model still points to the table shown
    // during the pause.
    if (!paused)
        held_ = TBurstTable();
}

TBurstTable::Filter TBurstListPanel::filter() const {
    TBurstTable::Filter f;
    f.minSymbols = static_cast<std::uint32_t>(seMinSymbols_->value());
    f.maxSymbols = static_cast<std::uint32_t>(seMaxSymbols_->value());
    // At the box's minimum of -200 the limit becomes -1e9, so bursts even weaker than -200 dBFS
    // pass.
    f.minPowerDbfs = seMinPower_->value() <= seMinPower_->minimum() ? -1e9 : seMinPower_->value();
    return f;
}

TBurstTable::Statistics TBurstListPanel::shownStatistics() const {
    // Computed over the model's table, so the figures stand still with the rows during a pause.
    // Without a collector the sample rate is passed as 0.
    return model_->table().statistics(filter(), collector_ ? collector_->setup().sampleRateHz : 0);
}

int TBurstListPanel::shownRows() const {
    return model_->rowCount({});
}

std::optional<TBurstRow> TBurstListPanel::shownRow(int row) const {
    // None for a row out of range or one the table has let go since the last refresh.
    const auto i = model_->tableIndex(row);
    return i ? std::optional<TBurstRow>(model_->table().row(*i)) : std::nullopt;
}

bool TBurstListPanel::hasChoice() const {
    return btnLive_->isEnabled();
}

void TBurstListPanel::refresh() {
    dirty_ = false;
    if (paused_) {
        showStatistics();
        return;
    }
    // Read before follow() adds rows: they raise the maximum, and a view at the end would then
    // look scrolled back. Up to two steps short still counts as the end.
    const bool atEnd = tvBursts->verticalScrollBar() == nullptr ||
                       tvBursts->verticalScrollBar()->value() >= tvBursts->verticalScrollBar()->maximum() - 2;
    {
        // Removing rows can move the current index to a neighbour; unblocked, that would reach
        // chooseRow() and choose a burst nobody picked.
        const QSignalBlocker quiet(tvBursts->selectionModel());
        model_->follow();
        // A chosen row the table let go stays drawn (until "Live"), but no
        // other row takes its mark.
        if (chosenLife_ && model_->rowOfLife(*chosenLife_) < 0)
            tvBursts->selectionModel()->clear();
    }
    // Following the newest rows unless the operator scrolled back or chose one.
    if (atEnd && !hasChoice())
        tvBursts->scrollToBottom();
    showStatistics();
}

void TBurstListPanel::rebuild() {
    dirty_ = false;
    {
        // The reset and the restored selection would otherwise pass for a new choice and emit
        // burstChosen again.
        const QSignalBlocker quiet(tvBursts->selectionModel());
        model_->rebuild(shownTable(), filter());
        // The chosen row stays chosen while the view shows it.
        if (const int r = chosenLife_ ? model_->rowOfLife(*chosenLife_) : -1; r >= 0)
            tvBursts->selectionModel()->setCurrentIndex(model_->index(r, 0), QItemSelectionModel::ClearAndSelect |
                                                                                 QItemSelectionModel::Rows);
    }
    // The chosen row is brought into view if the filter still passes it. If it is hidden, the
    // choice still holds and the view does not jump to the newest rows.
    if (const int r = chosenLife_ ? model_->rowOfLife(*chosenLife_) : -1; r >= 0)
        tvBursts->scrollTo(model_->index(r, 0));
    else if (!hasChoice())
        tvBursts->scrollToBottom();
    showStatistics();
}

TBurstListPanel::NotListed TBurstListPanel::notListed() const {
    if (!collector_)
        return {};
    // Filled by position: cut, hidden, not estimated.
    return {collector_->cutByGaps(), collector_->hiddenByGaps(), collector_->gapsNotEstimated()};
}

QString TBurstListPanel::countText() const {
    const TBurstTable::Statistics s = shownStatistics();
    const bool en = language_ == 1;
    QString count = (en ? QStringLiteral("%1 bursts, %2/s") : QStringLiteral("пакетов: %1, %2/с"))
                        .arg(s.count)
                        .arg(numberOf(s.ratePerSecond, 1));
    // Bursts the displays' data did not carry whole are said, not listed.
    const NotListed lost = paused_ ? heldNotListed_ : notListed();
    if (lost.cut > 0 || lost.hidden > 0) {
        count += (en ? QStringLiteral("; not listed, lost in gaps of the data: %1 cut, about %2 in skipped data "
                                      "(from the burst period)")
                     : QStringLiteral("; не в списке, потеряны в пропусках данных: прервано %1, около %2 в "
                                      "пропущенных данных (по периоду пакетов)"))
                     .arg(lost.cut)
                     .arg(lost.hidden);
        if (lost.notEstimated > 0)
            count += (en ? QStringLiteral(", %1 gaps before the period was known not estimated")
                         : QStringLiteral(", пропусков до определения периода без оценки: %1"))
                         .arg(lost.notEstimated);
    }
    return count;
}

QString TBurstListPanel::exportText() const {
    // Negative until a first export succeeds. The count and file are kept rather than the text, so
    // that translate() can write it in the other language.
    if (exported_ < 0)
        return {};
    const bool en = language_ == 1;
    return (en ? QStringLiteral("%1 rows written to %2") : QStringLiteral("Записано строк: %1 в %2"))
        .arg(exported_)
        .arg(exportedFile_);
}

void TBurstListPanel::showStatistics() {
    const TBurstTable::Statistics s = shownStatistics();
    lblCount_->setText(countText());
    // Same order as the columns from ColSymbols on, with the decimals cellText() uses; the mean
    // gets one more, so a mean symbol count can read 120.5.
    const TBurstTable::Column* columns[] = {&s.symbols, &s.power, &s.mer, &s.evm, &s.offset};
    const int decimals[] = {0, 2, 1, 1, 0};
    for (int c = 0; c < 5; ++c) {
        const TBurstTable::Column& col = *columns[c];
        const QString cells[] = {QString::number(col.count), numberOf(col.min, decimals[c]),
                                 numberOf(col.mean, decimals[c] + 1), numberOf(col.max, decimals[c])};
        for (int r = 0; r < 4; ++r) {
            QTableWidgetItem* item = sgBurstStats->item(r, c);
            // Items are made on the first call and then reused, so later refreshes only change
            // text.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                sgBurstStats->setItem(r, c, item);
            }
            item->setText(cells[r]);
        }
    }
}

void TBurstListPanel::chooseRow(int shownRow) {
    const auto i = model_->tableIndex(shownRow);
    if (!i)
        return;
    // When the call comes from the view's own signal the row is already current. For a call from
    // elsewhere the view is moved silently, or the signal would enter this method a second time.
    if (tvBursts->selectionModel()->currentIndex().row() != shownRow) {
        const QSignalBlocker quiet(tvBursts->selectionModel());
        tvBursts->selectionModel()->setCurrentIndex(model_->index(shownRow, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Kept as an index in the table's life, since the row number shifts when older rows drop out:
    // life 8 may be row 2 now and row 0 later.
    chosenLife_ = model_->lifeOf(shownRow);
    btnLive_->setEnabled(true);
    emit burstChosen(model_->table().symbolsOf(*i));
}

void TBurstListPanel::leaveChoice() {
    {
        const QSignalBlocker quiet(tvBursts->selectionModel());
        tvBursts->selectionModel()->clear();
    }
    // Read before the button is disabled, as its state is the record of the choice; choiceLeft is
    // then emitted only when there was one.
    const bool had = hasChoice();
    chosenLife_.reset();
    btnLive_->setEnabled(false);
    if (had)
        emit choiceLeft();
}

void TBurstListPanel::exportCsv() {
    const QString folder = host_.dataFolder ? host_.dataFolder() : QDir::homePath();
    const QString proposed = QDir(folder).filePath(
        QStringLiteral("bursts-%1.csv").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))));
    // Without a chooser the proposed name is used directly; an empty answer ends the export
    // without a message.
    const QString file = host_.chooseFile ? host_.chooseFile(proposed) : proposed;
    if (file.isEmpty())
        return;
    // The rows the view shows: held while paused, else the table as the view
    // shows it once brought up to now (the file's rows are then on screen).
    if (!paused_)
        refresh();
    const TBurstTable& shown = model_->table();
    // The count comes from the model and the text from the table with filter(). They agree because
    // each change of a filter box rebuilds the model at once.
    const int rows = shownRows();
    // Written whole or not at all.
    QSaveFile out(file);
    const QByteArray text = shown.csv(filter()).toUtf8();
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failure in
    // one of the three steps leaves an existing file as it was. The message needs both the host's
    // messages and its strings.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        if (host_.messages && host_.strings)
            showError(*host_.messages, host_.strings->ownText(TOwnText::FileNotWritten).arg(file, out.errorString()));
        return;
    }
    // Set only after success, so a failed export keeps the line about the previous one.
    exported_ = rows;
    exportedFile_ = file;
    lblExport_->setText(exportText());
    lblExport_->show();
}

void TBurstListPanel::sizeColumns() {
    // Each column as wide as its header or its widest value, whichever is
    // wider, once: values that grow (numbers, positions) never widen it.
    const QFontMetrics fm = tvBursts->fontMetrics();
    // In the order of Col: sample texts that stand for the widest expected values, measured
    // instead of the rows.
    const char* const widest[ColCount] = {"9999999999", "00:00:00.000", "9999999999999", "9999999",
                                          "-200.00",     "99.9",         "999.9",           "-9999999"};
    // One "M" of extra room beside the title.
    const int header = tvBursts->horizontalHeader()->fontMetrics().horizontalAdvance(QLatin1Char('M'));
    for (int c = 0; c < ColCount; ++c) {
        const QString title = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const int width = std::max(fm.horizontalAdvance(QString::fromLatin1(widest[c])),
                                   tvBursts->horizontalHeader()->fontMetrics().horizontalAdvance(title) + header);
        // The delegate insets its text by 4 pixels on each side, so 8 of these 12 are taken up by
        // that.
        tvBursts->horizontalHeader()->resizeSection(c, width + 12);
    }
}

// Language 1 is English, any other value Russian. Can be called again at run time, but column
// widths set by dragging are then replaced.
void TBurstListPanel::translate(int language) {
    language_ = language;
    const bool en = language == 1;
    model_->setLanguage(language);
    // After setLanguage(), because the widths are measured from the titles in the new language.
    sizeColumns();
    btnPause_->setText(en ? QStringLiteral("Pause") : QStringLiteral("Пауза"));
    btnPause_->setToolTip(en ? QStringLiteral("Hold the rows shown; bursts keep being collected")
                             : QStringLiteral("Удержать показанные строки; пакеты продолжают собираться"));
    btnLive_->setText(en ? QStringLiteral("Live") : QStringLiteral("Текущие"));
    btnLive_->setToolTip(en ? QStringLiteral("Back to the live constellation")
                            : QStringLiteral("Вернуться к текущему созвездию"));
    btnClear_->setText(en ? QStringLiteral("Clear") : QStringLiteral("Очистить"));
    btnExport_->setText(en ? QStringLiteral("CSV…") : QStringLiteral("CSV…"));
    btnExport_->setToolTip(en ? QStringLiteral("Save the rows the list shows as CSV")
                              : QStringLiteral("Сохранить показанные строки в CSV"));
    // These labels have no member of their own and are found by the object names given in the
    // constructor; a renamed one would silently stay untranslated.
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblBlSymbols")))
        l->setText(en ? QStringLiteral("Symbols") : QStringLiteral("Символов"));
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblBlMinPower")))
        l->setText(en ? QStringLiteral("Power from, dBFS") : QStringLiteral("Мощность от, дБПШ"));
    QStringList headers;
    for (int c = ColSymbols; c < ColCount; ++c)
        headers << QString::fromUtf8(kHeaders[en ? 1 : 0][c]);
    sgBurstStats->setHorizontalHeaderLabels(headers);
    sgBurstStats->setVerticalHeaderLabels(en ? QStringList{QStringLiteral("count"), QStringLiteral("min"),
                                                           QStringLiteral("mean"), QStringLiteral("max")}
                                             : QStringList{QStringLiteral("кол-во"), QStringLiteral("мин"),
                                                           QStringLiteral("средн."), QStringLiteral("макс")});
    // Text already shown is built again from the kept values, here for the export line and below
    // for the counts.
    lblExport_->setText(exportText());
    showStatistics();
}

} // namespace ardyn
