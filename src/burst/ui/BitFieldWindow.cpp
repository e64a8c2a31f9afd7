/*
 * Shows a hexadecimal value as 32 bit cells under a row of bit numbers and puts the edited bits
 * back into the line edit it was opened for. SenderVar must be set and SetOcupation called before
 * the window is shown, because showEvent fills the cells from SenderVar and hideEvent writes to
 * SenderControl. Keys reach eventFilter before the table sees them, and typeBit sets Changed,
 * without which hiding writes nothing.
 */
#include "burst/ui/BitFieldWindow.h"

#include "device/BitClass.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ardyn {

namespace {
constexpr int kBits = 32;
}

TfmBitField::TfmBitField(TBitClass& bits, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), bits_(bits) {
    setObjectName(QStringLiteral("TfmBitField"));
    sgUW = new QTableWidget(2, kBits, this);
    sgUW->setObjectName(QStringLiteral("sgUW"));
    sgUW->horizontalHeader()->hide();
    sgUW->verticalHeader()->hide();
    sgUW->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgUW->setSelectionMode(QAbstractItemView::SingleSelection);
    sgUW->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgUW->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Narrow columns: the header's default minimum would make the grid wider than the window.
    const int cell = fontMetrics().horizontalAdvance(QStringLiteral("32")) + 8;
    sgUW->horizontalHeader()->setMinimumSectionSize(cell);
    sgUW->verticalHeader()->setMinimumSectionSize(1);
    for (int c = 0; c < kBits; ++c) {
        sgUW->setColumnWidth(c, cell);
        for (int r = 0; r < 2; ++r) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            // The number row is enabled but not selectable, which keeps the selection to the bit
            // row.
            if (r == 0)
                item->setFlags(Qt::ItemIsEnabled);
            sgUW->setItem(r, c, item);
        }
    }
    const int rowHeight = fontMetrics().height() + 6;
    sgUW->setRowHeight(0, rowHeight);
    sgUW->setRowHeight(1, rowHeight);
    // The frame is counted on both sides, so that with the scroll bars off the last column and row
    // are not cut.
    sgUW->setFixedSize(cell * kBits + 2 * sgUW->frameWidth(), 2 * rowHeight + 2 * sgUW->frameWidth());
    sgUW->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sgUW);
    setFixedSize(sgUW->size());
}

void TfmBitField::SetOcupation(QLineEdit* pControl) {
    SenderControl = pControl;
    const QPoint topLeft = pControl->mapToGlobal(QPoint(0, 0));
    int left = topLeft.x() - 2;
    const int top = topLeft.y() + pControl->height() - 2;
    const QScreen* screen = pControl->screen();
    // QRect::right() is the last pixel inside, hence the + 1. On a screen 1920 wide, a field at
    // 1800 and a window 700 wide give left 1798, which becomes 1220.
    const int screenRight = screen ? screen->geometry().right() + 1 : left + width();
    if (left + width() > screenRight)
        left = screenRight - width();
    move(left, top);
}

void TfmBitField::showEvent(QShowEvent* event) {
    Changed = false;
    const QString bitsText = bits_.MyHexToBin(SenderVar);
    for (int c = 0; c < kBits; ++c) {
        sgUW->item(0, c)->setText(QString::number(c + 1));
        // A binary text shorter than 32 digits leaves the remaining cells blank.
        sgUW->item(1, c)->setText(c < bitsText.size() ? QString(bitsText.at(c)) : QString());
    }
    sgUW->setCurrentCell(1, 0);
    sgUW->setFocus();
    QWidget::showEvent(event);
}

void TfmBitField::hideEvent(QHideEvent* event) {
    if (Changed && SenderControl) {
        QString joined;
        // A blank cell adds no character, so the joined text can be shorter than 32 digits.
        for (int c = 0; c < kBits; ++c)
            joined += sgUW->item(1, c)->text();
        SenderControl->setText(TBitClass::MyBinToHex(joined));
        Changed = false;
    }
    QWidget::hideEvent(event);
}

// Writes to the bit row whichever row the cursor is in. From column 31 the cursor goes on to (31 +
// 1) % 32 = 0, so typing wraps to the first bit.
void TfmBitField::typeBit(QChar bit) {
    const int column = sgUW->currentColumn() < 0 ? 0 : sgUW->currentColumn();
    sgUW->item(1, column)->setText(QString(bit));
    Changed = true;
    sgUW->setCurrentCell(1, (column + 1) % kBits);
}

bool TfmBitField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sgUW && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text == QLatin1String("0") || text == QLatin1String("1")) {
            typeBit(text.at(0));
            return true;
        }
        if (key->key() == Qt::Key_Backspace) {
            if (sgUW->currentRow() == 1 && sgUW->currentColumn() >= 0)
                sgUW->item(1, sgUW->currentColumn())->setText(QString());
            return true;
        }
        // These keys just hide the window; hideEvent does the writing.
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            hide();
            return true;
        }
        // Cursor keys move between the cells; anything else is not typed.
        const bool navigation = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                                key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
        // True swallows the key; false lets the table move its cursor.
        return !navigation;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ardyn
