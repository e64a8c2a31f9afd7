#pragma once

// The open and save dialogs of the menu commands; tests replace them.

#include <QString>

class QWidget;

namespace ardyn {

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // The chosen file, or empty when the dialog was cancelled.
    virtual QString openFile(QWidget* parent, const QString& folder, const QString& filter) = 0;
    // folder: a folder, or a file to propose (the dialog opens in its folder).
    virtual QString saveFile(QWidget* parent, const QString& folder, const QString& filter,
                             const QString& defaultSuffix) = 0;
    // A picture to save as PNG, the dialog opened on a proposed file.
    virtual QString savePictureFile(QWidget* parent, const QString& proposedPath) = 0;
};

class QtFileDialogs : public IFileDialogs {
public:
    QString openFile(QWidget* parent, const QString& folder, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& folder, const QString& filter,
                     const QString& defaultSuffix) override;
    QString savePictureFile(QWidget* parent, const QString& proposedPath) override;
};

} // namespace ardyn
