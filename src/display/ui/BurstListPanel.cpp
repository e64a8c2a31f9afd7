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
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ardyn {

namespace {

enum Col { ColNumber, ColStart, ColPosition, ColSymbols, ColPower, ColMer, ColEvm, ColOffset, ColCount };

const char* const kHeaders[2][ColCount] = {
    {"№", "Начало, UTC", "Отсчёт", "Символов", "Мощность, дБПШ", "MER, дБ", "EVM, %", "Сдвиг, Гц"},
    {"#", "Start, UTC", "Sample", "Symbols", "Power, dBFS", "MER, dB", "EVM, %", "Offset, Hz"},
};

QString numberOf(double v, int decimals) {
    if (std::isnan(v))
        return QStringLiteral("-");
    // No "-0" for a value that rounds to nothing.
    const double unit = std::pow(10.0, -decimals) / 2;
    return QString::number(std::abs(v) < unit ? 0.0 : v, 'f', decimals);
}

} // namespace

// The rows of the table that pass the filter, newest last.
class TBurstRowsModel : public QAbstractTableModel {
public:
    TBurstRowsModel(const TBurstTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

    void rebuild(const TBurstTable::Filter& filter) {
        beginResetModel();
        shown_.clear();
        for (std::size_t i = 0; i < table_.size(); ++i)
            if (filter.passes(table_.row(i)))
                shown_.push_back(table_.dropped() + i);
        endResetModel();
    }
    // The table's index of a shown row (none once it left the table).
    std::optional<std::size_t> tableIndex(int row) const {
        if (row < 0 || static_cast<std::size_t>(row) >= shown_.size() || shown_[static_cast<std::size_t>(row)] < table_.dropped())
            return std::nullopt;
        const std::size_t i = shown_[static_cast<std::size_t>(row)] - table_.dropped();
        return i < table_.size() ? std::optional<std::size_t>(i) : std::nullopt;
    }
    void setLanguage(int language) {
        language_ = language;
        emit headerDataChanged(Qt::Horizontal, 0, ColCount - 1);
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : ColCount; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColCount)
            return {};
        return QString::fromUtf8(kHeaders[language_ == 1 ? 1 : 0][section]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const auto i = tableIndex(index.row());
        if (!i)
            return {};
        if (role == Qt::TextAlignmentRole)
            return index.column() == ColStart ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        const TBurstRow& r = table_.row(*i);
        switch (index.column()) {
        case ColNumber:
            return QString::number(r.number);
        case ColStart:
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
    const TBurstTable& table_;
    std::vector<std::uint64_t> shown_; // rows by their number in the table's life
    int language_ = 0;
};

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
    lblCount_ = new QLabel;
    lblCount_->setObjectName(QStringLiteral("lblBlCount"));
    bar->addWidget(lblCount_);
    outer->addLayout(bar);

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
    seMaxSymbols_->setValue(static_cast<int>(TBurstCollector::kMaxSymbols));
    seMinPower_ = new QDoubleSpinBox;
    seMinPower_->setObjectName(QStringLiteral("seBlMinPower"));
    seMinPower_->setRange(-200, 10);
    seMinPower_->setDecimals(1);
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
    model_ = new TBurstRowsModel(table_, this);
    tvBursts->setModel(model_);
    tvBursts->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvBursts->setSelectionMode(QAbstractItemView::SingleSelection);
    tvBursts->verticalHeader()->hide();
    tvBursts->verticalHeader()->setDefaultSectionSize(tvBursts->fontMetrics().height() + 4);
    tvBursts->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    outer->addWidget(tvBursts, 1);

    sgBurstStats = new QTableWidget(4, ColCount - ColSymbols);
    sgBurstStats->setObjectName(QStringLiteral("sgBurstStats"));
    sgBurstStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgBurstStats->setSelectionMode(QAbstractItemView::NoSelection);
    sgBurstStats->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgBurstStats->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const int rowHeight = sgBurstStats->fontMetrics().height() + 6;
    sgBurstStats->setFixedHeight(rowHeight * 5 + 4);
    outer->addWidget(sgBurstStats);

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(250);
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        if (dirty_ && !paused_)
            refresh();
    });
    refreshTimer_->start();
    connect(btnPause_, &QToolButton::toggled, this, &TBurstListPanel::setPaused);
    connect(btnClear_, &QPushButton::clicked, this, &TBurstListPanel::clear);
    connect(btnExport_, &QPushButton::clicked, this, &TBurstListPanel::exportCsv);
    connect(btnLive_, &QPushButton::clicked, this, [this] {
        tvBursts->clearSelection();
        btnLive_->setEnabled(false);
        emit choiceLeft();
    });
    for (QSpinBox* box : {seMinSymbols_, seMaxSymbols_})
        connect(box, &QSpinBox::valueChanged, this, &TBurstListPanel::refresh);
    connect(seMinPower_, &QDoubleSpinBox::valueChanged, this, &TBurstListPanel::refresh);
    connect(tvBursts->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                if (now.isValid())
                    chooseRow(now.row());
            });
    translate(0);
}

TBurstListPanel::~TBurstListPanel() = default;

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

void TBurstListPanel::feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs) {
    if (!collector_)
        return;
    collector_->feed(words, count, arrivedUtcMs, [this](TBurstRow row, std::vector<std::complex<float>> symbols) {
        table_.add(row, std::move(symbols));
        dirty_ = true;
        emit burstListed(row);
    });
}

void TBurstListPanel::gap(std::uint64_t samples) {
    if (collector_)
        collector_->gap(samples);
    dirty_ = true;
}

void TBurstListPanel::clear() {
    table_.clear();
    refresh();
}

void TBurstListPanel::setPaused(bool paused) {
    paused_ = paused;
    btnPause_->setChecked(paused);
    if (!paused)
        refresh();
}

TBurstTable::Filter TBurstListPanel::filter() const {
    TBurstTable::Filter f;
    f.minSymbols = static_cast<std::uint32_t>(seMinSymbols_->value());
    f.maxSymbols = static_cast<std::uint32_t>(seMaxSymbols_->value());
    f.minPowerDbfs = seMinPower_->value() <= seMinPower_->minimum() ? -1e9 : seMinPower_->value();
    return f;
}

TBurstTable::Statistics TBurstListPanel::shownStatistics() const {
    return table_.statistics(filter());
}

int TBurstListPanel::shownRows() const {
    return model_->rowCount({});
}

void TBurstListPanel::refresh() {
    dirty_ = false;
    // The chosen row stays chosen while it is still in the table.
    const QModelIndex chosen = tvBursts->selectionModel()->currentIndex();
    const auto chosenIndex = chosen.isValid() ? model_->tableIndex(chosen.row()) : std::nullopt;
    const std::uint64_t chosenNumber = chosenIndex ? table_.dropped() + *chosenIndex : ~0ull;
    const bool atEnd = tvBursts->verticalScrollBar() == nullptr ||
                       tvBursts->verticalScrollBar()->value() >= tvBursts->verticalScrollBar()->maximum() - 2;
    {
        const QSignalBlocker quiet(tvBursts->selectionModel());
        model_->rebuild(filter());
        if (chosenNumber != ~0ull) {
            for (int r = 0; r < model_->rowCount({}); ++r) {
                const auto i = model_->tableIndex(r);
                if (i && table_.dropped() + *i == chosenNumber) {
                    tvBursts->selectionModel()->setCurrentIndex(model_->index(r, 0),
                                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    break;
                }
            }
        }
    }
    // Following the newest rows unless the operator scrolled back or chose one.
    if (atEnd && chosenNumber == ~0ull)
        tvBursts->scrollToBottom();
    showStatistics();
}

void TBurstListPanel::showStatistics() {
    const TBurstTable::Statistics s = shownStatistics();
    const bool en = language_ == 1;
    QString count = (en ? QStringLiteral("%1 bursts, %2/s") : QStringLiteral("пакетов: %1, %2/с"))
                        .arg(s.count)
                        .arg(numberOf(s.ratePerSecond, 1));
    // Bursts the displays' data did not carry whole are said, not listed.
    if (collector_ && collector_->cutByGaps() > 0)
        count += (en ? QStringLiteral("; %1 cut by gaps in the data") : QStringLiteral("; прервано пропусками: %1"))
                     .arg(collector_->cutByGaps());
    lblCount_->setText(count);
    const TBurstTable::Column* columns[] = {&s.symbols, &s.power, &s.mer, &s.evm, &s.offset};
    const int decimals[] = {0, 2, 1, 1, 0};
    for (int c = 0; c < 5; ++c) {
        const TBurstTable::Column& col = *columns[c];
        const QString cells[] = {QString::number(col.count), numberOf(col.min, decimals[c]),
                                 numberOf(col.mean, decimals[c] + 1), numberOf(col.max, decimals[c])};
        for (int r = 0; r < 4; ++r) {
            QTableWidgetItem* item = sgBurstStats->item(r, c);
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
    if (tvBursts->selectionModel()->currentIndex().row() != shownRow) {
        const QSignalBlocker quiet(tvBursts->selectionModel());
        tvBursts->selectionModel()->setCurrentIndex(model_->index(shownRow, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    btnLive_->setEnabled(true);
    emit burstChosen(table_.symbolsOf(*i));
}

void TBurstListPanel::exportCsv() {
    const QString folder = host_.dataFolder ? host_.dataFolder() : QDir::homePath();
    const QString proposed = QDir(folder).filePath(
        QStringLiteral("bursts-%1.csv").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))));
    const QString file = host_.chooseFile ? host_.chooseFile(proposed) : proposed;
    if (file.isEmpty())
        return;
    // Written whole or not at all.
    QSaveFile out(file);
    const QByteArray text = table_.csv(filter()).toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        if (host_.messages && host_.strings)
            showError(*host_.messages, host_.strings->ownText(TOwnText::FileNotWritten).arg(file, out.errorString()));
    }
}

void TBurstListPanel::translate(int language) {
    language_ = language;
    const bool en = language == 1;
    model_->setLanguage(language);
    btnPause_->setText(en ? QStringLiteral("Pause") : QStringLiteral("Пауза"));
    btnPause_->setToolTip(en ? QStringLiteral("Hold the list; bursts keep being collected")
                             : QStringLiteral("Остановить список; пакеты продолжают собираться"));
    btnLive_->setText(en ? QStringLiteral("Live") : QStringLiteral("Текущие"));
    btnLive_->setToolTip(en ? QStringLiteral("Back to the live constellation")
                            : QStringLiteral("Вернуться к текущему созвездию"));
    btnClear_->setText(en ? QStringLiteral("Clear") : QStringLiteral("Очистить"));
    btnExport_->setText(en ? QStringLiteral("CSV…") : QStringLiteral("CSV…"));
    btnExport_->setToolTip(en ? QStringLiteral("Save the rows that pass the filter as CSV")
                              : QStringLiteral("Сохранить строки, прошедшие фильтр, в CSV"));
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
    showStatistics();
}

} // namespace ardyn
