/*
 * Shows a run's stage text, a time-driven bar and the failed steps. A 500 ms timer advances
 * m_counterMs between stages, while setStage moves it to the mark of the stage just reached, so
 * the bar follows both elapsed time and real progress. Failures have to be added before stage 8
 * arrives, because that stage picks its closing text by whether the list is empty.
 */
#include "sync/ui/SyncProgressWindow.h"

#include "app/AppContext.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/WindowTexts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace ardyn {

TfmSyncHWCountersProgress::TfmSyncHWCountersProgress(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Tool), ctx_(ctx) {
    setObjectName(QStringLiteral("TfmSyncHWCountersProgress"));
    setWindowTitle(QStringLiteral("Синхронизация"));
    auto* layout = new QVBoxLayout(this);
    lblStatus = new QLabel;
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    lblFailures = new QLabel;
    lblFailures->setObjectName(QStringLiteral("lblFailures"));
    lblFailures->setWordWrap(true);
    lblFailures->setStyleSheet(QStringLiteral("color: #c00000"));
    lblFailures->hide();
    layout->addWidget(lblStatus);
    layout->addWidget(ProgressBar1);
    layout->addWidget(lblFailures);
    setMinimumWidth(360);
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] {
        m_counterMs += Timer1->interval();
        // At 14500 of 48000 ms this gives 30.2, shown as 30; a run longer than the scale stays at
        // 100.
        ProgressBar1->setValue(std::min(100, static_cast<int>(std::lround(m_counterMs * 100.0 / m_countToMs))));
    });
}

void TfmSyncHWCountersProgress::setStage(int value) {
    m_stage = value;
    lblStatus->setText(value == 8 && !failures.isEmpty() ? texts::syncFinishedWithErrorsText(ctx_.UiLanguage)
                                                         : texts::syncStageText(value, ctx_.UiLanguage));
    // Indexed by stage. Stage 1 has no mark and lets the count run on. The gaps after stages 3, 6
    // and 7 are 5, 10 and 5 s, in line with the run's default wait limits.
    static constexpr int kMarks[] = {0, -1, 7000, 14000, 19000, 26000, 33000, 43000};
    switch (value) {
    case 0:
        m_counterMs = 0;
        m_countToMs = 48000;
        ProgressBar1->setValue(0);
        Timer1->start();
        break;
    case 8:
        ProgressBar1->setValue(100);
        Timer1->stop();
        break;
    default:
        if (value > 1 && value < 8)
            m_counterMs = kMarks[value];
        break;
    }
}

void TfmSyncHWCountersProgress::Translate() {
    applyWindowTexts(this, texts::syncTexts(), ctx_.UiLanguage);
    // -1 means that no stage has been shown yet.
    if (m_stage >= 0)
        lblStatus->setText(texts::syncStageText(m_stage, ctx_.UiLanguage));
}

void TfmSyncHWCountersProgress::addFailure(const QString& what) {
    failures << texts::syncFailureText(what, ctx_.UiLanguage);
    lblFailures->setText(failures.join(QLatin1Char('\n')));
    lblFailures->show();
}

// Needed before a new run, or the failures of the last one would colour its closing text.
void TfmSyncHWCountersProgress::clearFailures() {
    failures.clear();
    lblFailures->clear();
    lblFailures->hide();
}

} // namespace ardyn
