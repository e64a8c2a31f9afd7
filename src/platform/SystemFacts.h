#pragma once

#include <QString>
#include <QStringList>

namespace ardyn {

// Facts about this machine for the header of the event log, one text line
// each, grouped as the header shows them.
struct SystemFacts {
    QStringList os;     // distribution, kernel, word size
    QStringList system; // processor and page size
    QStringList memory; // physical memory and swap
    QStringList disks;  // "<mount point>: Size:<n>Mb Free:<n>Mb" per mounted file system
    QString hostName;   // empty when it cannot be read
    QString firstIPv4;  // first IPv4 address of the host name; empty if none
};

SystemFacts collectSystemFacts();

// "<mount>: Size:<total>Mb Free:<free>Mb", sizes in units of 1048576 bytes
// rounded to the nearest integer.
QString formatDiskLine(const QString& mountPoint, double totalBytes, double freeBytes);

} // namespace ardyn
