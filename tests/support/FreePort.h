#pragma once

// A TCP port free on this machine's loopback now (the kernel's choice), for
// a server a test starts.

#include <QHostAddress>
#include <QTcpServer>

namespace ardyn::test {

inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace ardyn::test
