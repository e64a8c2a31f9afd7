/*
 * Builds the about window in code and fills it with texts by language number. The constructor and
 * Translate both go through applyTexts, so captions and history change together. showOver can be
 * called again while the window is open.
 */
#include "program/AboutWindow.h"

#include "app/AppContext.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/WindowTexts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ardyn {

TfmVerInf::TfmVerInf(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TfmVerInf"));
    setFixedSize(383, 254);
    auto* column = new QVBoxLayout(this);
    lblVersion = new QLabel;
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFrameShape(QFrame::Panel);
    lblVersion->setFrameShadow(QFrame::Sunken);
    lblVersion->setAlignment(Qt::AlignCenter);
    QFont bold = lblVersion->font();
    bold.setBold(true);
    lblVersion->setFont(bold);
    memHistory = new QPlainTextEdit;
    memHistory->setObjectName(QStringLiteral("memHistory"));
    memHistory->setReadOnly(true);
    memHistory->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bApply = new QPushButton;
    bApply->setObjectName(QStringLiteral("bApply"));
    // The layout gives the widgets, created without a parent, to the dialog, which then deletes
    // them.
    column->addWidget(lblVersion);
    column->addWidget(memHistory, 1);
    column->addWidget(bApply, 0, Qt::AlignHCenter);
    connect(bApply, &QPushButton::clicked, this, &QDialog::close);
    applyTexts(0); // designed texts: Russian until the language is applied
}

void TfmVerInf::Translate() {
    applyTexts(ctx_.UiLanguage);
}

void TfmVerInf::applyTexts(int language) {
    applyWindowTexts(this, texts::verInfTexts(), language);
    // The history is fetched for languages 0 and 1 only; with another number the text already
    // shown stays.
    if (language == 0 || language == 1)
        memHistory->setPlainText(QString::fromUtf8(texts::changeHistory(language)));
}

void TfmVerInf::showOver(QWidget* window) {
    // rect().center() is half the own size, (191, 126) here: over a window centred at (1000, 600)
    // the corner goes to (809, 474).
    if (window)
        move(window->geometry().center() - rect().center());
    show();
    raise();
}

} // namespace ardyn
