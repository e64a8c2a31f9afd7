#pragma once

// The progress of a synchronising run: the stage's text and a bar that
// moves on a 48-second scale between the stages' fixed marks.

#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace ardyn {

class AppContext;

class TfmSyncHWCountersProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfmSyncHWCountersProgress(AppContext& ctx, QWidget* parent = nullptr);
    void setStage(int value);
    // A step of the run that failed: listed under the bar; the end then
    // says the run finished with errors.
    void addFailure(const QString& what);
    void clearFailures();
    QStringList failures;
    QLabel* lblFailures = nullptr;
    void Translate();

    int m_counterMs = 0;
    int m_countToMs = 48000;
    int m_stage = -1;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;

private:
    AppContext& ctx_;
};

} // namespace ardyn
