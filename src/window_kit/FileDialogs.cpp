/*
 * Shows Qt's open and save dialogs and hands back the chosen path, or an empty string when nothing
 * was chosen or modal loops are refused. Each public method checks for that refusal first, then
 * creates the starting folder, then runs the dialog under a TModalScope; the two save methods
 * share chosenFile() for that last step.
 */
#include "window_kit/FileDialogs.h"

#include "app/ModalScope.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace ardyn {

namespace {

// The dialog, modal; the file chosen, or empty when it was cancelled.
QString chosenFile(QFileDialog& dialog) {
    int result = QDialog::Rejected;
    {
        const TModalScope modal;
        result = dialog.exec();
    }
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

QString QtFileDialogs::openFile(QWidget* parent, const QString& folder, const QString& filter) {
    if (TModalScope::loopsRefused())
        return {};
    QDir().mkpath(folder);
    const TModalScope modal;
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
}

QString QtFileDialogs::saveFile(QWidget* parent, const QString& folder, const QString& filter,
                                const QString& defaultSuffix) {
    if (TModalScope::loopsRefused())
        return {};
    // A folder, or a file proposed in its folder.
    const QFileInfo at(folder);
    // A path that is neither an existing folder nor ends in '/' counts as a file: /data/run1.cfg
    // opens /data and proposes run1.cfg. A folder yet to be created therefore needs the trailing
    // slash.
    const bool proposesFile = !folder.isEmpty() && !at.isDir() && !folder.endsWith(QLatin1Char('/'));
    const QString dir = proposesFile ? at.path() : folder;
    QDir().mkpath(dir);
    QFileDialog dialog(parent, QString(), dir, filter);
    if (proposesFile)
        dialog.selectFile(at.fileName());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // An existing file is accepted only after the dialog has asked.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    return chosenFile(dialog);
}

QString QtFileDialogs::savePictureFile(QWidget* parent, const QString& proposedPath) {
    if (TModalScope::loopsRefused())
        return {};
    const QFileInfo proposed(proposedPath);
    QDir().mkpath(proposed.path());
    QFileDialog dialog(parent, QString(), proposed.path(), QStringLiteral("PNG (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(proposed.fileName());
    return chosenFile(dialog);
}

} // namespace ardyn
