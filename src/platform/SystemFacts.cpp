/*
 * Gathers a snapshot of the machine as text lines, from files under /proc and /etc and from system
 * calls. collectSystemFacts makes one pass over the helpers and fills a fresh result. The helpers
 * answer an unreadable source with an empty value or 0, and the pass goes on with the next fact.
 */
#include "platform/SystemFacts.h"

#include <QFile>
#include <QSet>

#include <arpa/inet.h>
#include <cmath>
#include <netdb.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace ardyn {

namespace {

// Lines of a text file. Files under /proc report a size of 0, so they are
// read to their end rather than up to their size.
QStringList readLines(const QString& path) {
    QFile f(path);
    // An unreadable file looks like an empty one, so the callers' loops simply find nothing.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString readOsReleaseName() {
    for (QString line : readLines(QStringLiteral("/etc/os-release"))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String("PRETTY_NAME="))) {
            QString v = line.mid(12);
            // The value may be quoted: "Debian" with its quotes becomes Debian. The length check
            // keeps a lone quote from counting as both the opening and the closing one.
            if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

// The file repeats its block for each processor; the first match is taken. Empty where the kernel
// writes no such line.
QString readCpuModel() {
    for (const QString& line : readLines(QStringLiteral("/proc/cpuinfo"))) {
        if (line.startsWith(QLatin1String("model name"))) {
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

qulonglong readMemAvailable() {
    for (const QString& line : readLines(QStringLiteral("/proc/meminfo"))) {
        if (line.startsWith(QLatin1String("MemAvailable:"))) {
            // The figure is in units of 1024 bytes: "MemAvailable:   2048000 kB" gives the parts
            // "2048000" and "kB", and so 2097152000 bytes.
            const QStringList parts = line.mid(13).simplified().split(QLatin1Char(' '));
            return parts.value(0).toULongLong() * 1024ULL;
        }
    }
    // 0 stands for "not known"; collectSystemFacts then uses the free memory instead.
    return 0;
}

// Types that hold kernel interfaces rather than files on a disk. tmpfs is not among them, so such
// mounts are listed.
bool isPseudoFileSystem(const QString& type) {
    static const QSet<QString> pseudo = {
        QStringLiteral("proc"),     QStringLiteral("sysfs"),     QStringLiteral("devpts"),
        QStringLiteral("cgroup"),   QStringLiteral("cgroup2"),   QStringLiteral("securityfs"),
        QStringLiteral("debugfs"),  QStringLiteral("tracefs"),   QStringLiteral("mqueue"),
        QStringLiteral("pstore"),   QStringLiteral("bpf"),       QStringLiteral("configfs"),
        QStringLiteral("fusectl"),  QStringLiteral("hugetlbfs"), QStringLiteral("binfmt_misc"),
        QStringLiteral("autofs"),   QStringLiteral("nsfs"),      QStringLiteral("devtmpfs"),
        QStringLiteral("efivarfs"), QStringLiteral("rpc_pipefs")};
    return pseudo.contains(type);
}

// One line per mount point, in the table's order. Duplicates are judged by path, not by device: a
// device mounted at two paths gives two lines.
QStringList diskLines() {
    QStringList lines;
    QSet<QString> seen;
    for (const QString& entry : readLines(QStringLiteral("/proc/self/mounts"))) {
        const QStringList fields = entry.split(QLatin1Char(' '));
        if (fields.size() < 3)
            continue;
        // The mounts table escapes blanks in paths as octal "\040".
        QString mount = fields.at(1);
        mount.replace(QLatin1String("\\040"), QLatin1String(" "));
        if (isPseudoFileSystem(fields.at(2)) || seen.contains(mount))
            continue;
        struct statvfs st {};
        // Drops mounts that can't be queried and those without blocks. They are not entered in
        // `seen`, so a later entry for the same path still gets its chance.
        if (::statvfs(mount.toLocal8Bit().constData(), &st) != 0 || st.f_blocks == 0)
            continue;
        seen.insert(mount);
        // Both block counts are in units of f_frsize, not f_bsize. f_bavail leaves out the blocks
        // reserved for root, so "Free" is what ordinary users can fill.
        const double unit = static_cast<double>(st.f_frsize);
        lines << formatDiskLine(mount, unit * static_cast<double>(st.f_blocks),
                                unit * static_cast<double>(st.f_bavail));
    }
    return lines;
}

QString firstIPv4Of(const QString& host) {
    if (host.isEmpty())
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type is enough: without the hint the same address may come back once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.toLocal8Bit().constData(), nullptr, &hints, &res) != 0 || !res)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    // The cast holds because the hints admit AF_INET results only.
    const auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    QString out;
    if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text))
        out = QString::fromLatin1(text);
    ::freeaddrinfo(res);
    return out;
}

} // namespace

// Halves round up: 1572864 bytes are 1.5 units and print as "2Mb".
QString formatDiskLine(const QString& mountPoint, double totalBytes, double freeBytes) {
    const auto mb = [](double bytes) {
        return QString::number(static_cast<qlonglong>(std::llround(bytes / 1048576.0)));
    };
    return mountPoint + QStringLiteral(": Size:") + mb(totalBytes) + QStringLiteral("Mb") +
           QStringLiteral(" Free:") + mb(freeBytes) + QStringLiteral("Mb");
}

SystemFacts collectSystemFacts() {
    SystemFacts facts;
    utsname uts{};
    const bool haveUts = ::uname(&uts) == 0;

    facts.os << QStringLiteral("Distribution           : ") + readOsReleaseName();
    if (haveUts) {
        facts.os << QStringLiteral("Kernel                 : ") +
                        QString::fromLocal8Bit(uts.sysname) + QLatin1Char(' ') +
                        QString::fromLocal8Bit(uts.release);
        facts.os << QStringLiteral("Kernel build           : ") +
                        QString::fromLocal8Bit(uts.version);
    }
    // Tells the word size of this process, not the kernel's; a 32-bit build on a 64-bit kernel
    // says 32-bit here while the architecture line names the 64-bit machine.
    facts.os << QStringLiteral("Process type           : ") +
                    (sizeof(void*) == 8 ? QStringLiteral("64-bit") : QStringLiteral("32-bit"));

    const long pageSize = ::sysconf(_SC_PAGESIZE);
    facts.system << QStringLiteral("Processor architecture : ") +
                        (haveUts ? QString::fromLocal8Bit(uts.machine) : QString());
    facts.system << QStringLiteral("Page size              : ") + QString::number(pageSize);
    facts.system << QStringLiteral("Number of processors   : ") +
                        QString::number(::sysconf(_SC_NPROCESSORS_ONLN));
    facts.system << QStringLiteral("Processor type         : ") + readCpuModel();

    struct sysinfo si {};
    if (::sysinfo(&si) == 0) {
        // sysinfo counts memory in multiples of mem_unit bytes; 0 is taken as 1. The 64-bit unit
        // also makes the products below 64-bit where the counters are narrower.
        const qulonglong unit = si.mem_unit ? si.mem_unit : 1;
        const qulonglong total = si.totalram * unit;
        qulonglong avail = readMemAvailable();
        // Free memory leaves out cache the kernel could give back, so the load comes out higher on
        // this path.
        if (avail == 0)
            avail = si.freeram * unit;
        // Percent in use, rounded down: 16000 in total with 4000 available gives 100 * 12000 /
        // 16000 = 75. A total of 0 must not reach the division.
        const qulonglong load = total ? (100ULL * (total - avail)) / total : 0;
        facts.memory << QStringLiteral("Memory load             : ") + QString::number(load);
        facts.memory << QStringLiteral("Total physical          : ") + QString::number(total);
        facts.memory << QStringLiteral("Available physical      : ") + QString::number(avail);
        facts.memory << QStringLiteral("Total swap              : ") +
                            QString::number(si.totalswap * unit);
        facts.memory << QStringLiteral("Available swap          : ") +
                            QString::number(si.freeswap * unit);
    }

    facts.disks = diskLines();

    // The zeroed last byte is kept out of the call, so the text ends in a null even if a long name
    // is cut short.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        facts.hostName = QString::fromLocal8Bit(host);
    // Needs the host name set above. The lookup goes through the system's resolver and can block
    // while that waits for an answer.
    facts.firstIPv4 = firstIPv4Of(facts.hostName);
    return facts;
}

} // namespace ardyn
