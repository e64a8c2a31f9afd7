#pragma once

#include <QString>

namespace ardyn {

// Actions on the computer as a whole. Tests replace them with a fake.
class ISystemActions {
public:
    virtual ~ISystemActions() = default;
    // Restarts the computer at once; false (with a reason) when the request failed.
    virtual bool restartComputer(QString& error) = 0;
    // Opens a local document (the operator's help) in the desktop's browser;
    // false (with a reason) when no program could be started.
    virtual bool openDocument(const QString& path, QString& error) = 0;
};

// Restarts through "systemctl reboot" and opens documents with "xdg-open",
// each run directly (no shell).
class LinuxSystemActions : public ISystemActions {
public:
    bool restartComputer(QString& error) override;
    bool openDocument(const QString& path, QString& error) override;
};

} // namespace ardyn
