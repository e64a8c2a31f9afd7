#pragma once

#include <QString>

namespace ardyn {

// Actions on the computer as a whole. Tests replace them with a fake.
class ISystemActions {
public:
    virtual ~ISystemActions() = default;
    // Restarts the computer at once; false (with a reason) when the request failed.
    virtual bool restartComputer(QString& error) = 0;
};

// Restarts through "systemctl reboot", run directly (no shell).
class LinuxSystemActions : public ISystemActions {
public:
    bool restartComputer(QString& error) override;
};

} // namespace ardyn
