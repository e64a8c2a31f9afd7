#pragma once

// The about window: the program version and its change history in the
// interface language.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ardyn {

class AppContext;

class TfmVerInf : public QDialog {
    Q_OBJECT
public:
    explicit TfmVerInf(AppContext& ctx, QWidget* parent = nullptr);

    // TranslateVerInfForm: captions and the history in UiLanguage.
    void Translate();
    // Shows the window modeless, centred on the given window.
    void showOver(QWidget* window);

private:
    void applyTexts(int language);

    AppContext& ctx_;
    QLabel* lblVersion;
    QPlainTextEdit* memHistory;
    QPushButton* bApply;
};

} // namespace ardyn
