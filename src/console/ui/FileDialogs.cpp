/*
 * Runs the open and save dialogs, creating the start folder first so that they can open in it;
 * cancelling gives an empty string.
 */
#include "console/ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>

namespace ardyn {

QString QtFileDialogs::openFile(QWidget* parent, const QString& folder, const QString& filter) {
    QDir().mkpath(folder);
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
}

QString QtFileDialogs::saveFile(QWidget* parent, const QString& folder, const QString& filter,
                                const QString& defaultSuffix) {
    QDir().mkpath(folder);
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Applied only to names typed without an extension: "run" with the suffix "xml" becomes
    // "run.xml".
    dialog.setDefaultSuffix(defaultSuffix);
    // Turning this option off keeps the question before an existing file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace ardyn
