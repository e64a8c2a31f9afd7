// The recording page of the main window: the file name, its browse dialog,
// and the buttons that the capture threads bring to life.

#include "console/ui/MainWindow.h"

#include "app/AppContext.h"
#include "console/ui/FileDialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace ardyn {

void TfmMain::connectRecording() {
    connect(edRecFileName, &QLineEdit::returnPressed, this,
            [this] { windowSettings_.RecFileName = edRecFileName->text(); });
    connect(sbRecFileName, &QToolButton::clicked, this, &TfmMain::browseRecordFile);
    // Recording and the viewers of recorded files need the capture threads:
    // until they are part of the console the buttons stay disabled.
    for (QPushButton* later : {bRecStart, bMSignal, bMBitFlow})
        later->setEnabled(false);
}

void TfmMain::browseRecordFile() {
    const QString file = dialogs_.saveFile(this, dataPath(QStringLiteral("Data")), QStringLiteral("All files (*)"),
                                           QString());
    if (file.isEmpty())
        return;
    edRecFileName->setText(file);
    windowSettings_.RecFileName = file;
}

} // namespace ardyn
