#pragma once

// The bit editor: a borderless window over a hexadecimal field showing its
// 32 bits, most significant first, to be set one by one with "0" and "1".
// It closes when it loses the focus and then writes the bits back into the
// field as 8 hexadecimal digits, when a bit was typed.

#include <QWidget>

class QLineEdit;
class QTableWidget;

namespace ardyn {

class TBitClass;

class TfmBitField : public QWidget {
    Q_OBJECT
public:
    explicit TfmBitField(TBitClass& bits, QWidget* parent = nullptr);

    // Remembers the field and places the window just below it, kept on the screen.
    void SetOcupation(QLineEdit* pControl);

    bool Changed = false;
    QLineEdit* SenderControl = nullptr;
    QString SenderVar;
    QTableWidget* sgUW = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void typeBit(QChar bit);

    TBitClass& bits_;
};

} // namespace ardyn
