/*
 * Formats event log lines and writes them straight to a file descriptor. The public calls meet in
 * Add, which formats a line, takes the mutex and writes; Enable opens the file and then sends the
 * header through Add, and Disable sends the closing line the same way. The mutex guards the
 * descriptor and the file name, while an atomic flag lets Add return early when the log is off. As
 * Add locks the mutex itself, no caller may hold it. ReportLibError sits on top and tells both the
 * user and the log about a library error.
 */
#include "app/Logger.h"

#include "app/AppContext.h"
#include "platform/DriverConfigPath.h"
#include "platform/SystemFacts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace ardyn {

namespace {

constexpr int kLocationWidth = 25;
const QString kTimeFormat = QStringLiteral("dd.MM.yyyy hh.mm.ss.zzz");

// Fits the location to exactly 25 characters so that the message text starts in a fixed column. A
// 30-character location keeps its first 23 characters and gets "..", and a 10-character one gets
// 15 trailing blanks.
QString locationField(const QString& location) {
    if (location.size() == kLocationWidth)
        return location;
    if (location.size() > kLocationWidth)
        return location.left(kLocationWidth - 2) + QStringLiteral("..");
    return location.leftJustified(kLocationWidth, QLatin1Char(' '));
}

QString quoted(const QString& name, const QString& value) {
    return name + QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

TLogger::~TLogger() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
}

// Builds the line from fixed-width columns. Type "e" on channel 7 gives "[time]  x  CH07  ", then
// the 25-character location, two blanks and "Error : " with the text. Being static and given the
// time as text, it needs no open log.
QString TLogger::formatLine(const QString& timeText, const QString& MessageType,
                            const QString& Location, std::int32_t Channel,
                            const QString& DebugString) {
    QString line = QLatin1Char('[') + timeText + QStringLiteral("]  ");

    QString mark;
    QString prefix;
    if (MessageType == QLatin1String("e")) {
        mark = QStringLiteral("x");
        prefix = QStringLiteral("Error : ");
    } else if (MessageType == QLatin1String("w")) {
        mark = QStringLiteral("!");
        prefix = QStringLiteral("Warning : ");
    } else if (MessageType == QLatin1String("i")) {
        mark = QStringLiteral(" ");
    }
    line += mark + QStringLiteral("  ");

    // 255 stands for no channel. Its four blanks are as wide as "CH07" or "CH12", so the following
    // columns stay aligned.
    if (Channel == 255)
        line += QStringLiteral("    ");
    else if (Channel > 9)
        line += QStringLiteral("CH") + QString::number(Channel);
    else
        line += QStringLiteral("CH0") + QString::number(Channel);
    line += QStringLiteral("  ");

    line += locationField(Location) + QStringLiteral("  ");
    line += prefix + DebugString;
    return line;
}

void TLogger::Add(const QString& MessageType, const QString& Location, std::int32_t Channel,
                  const QString& DebugString) {
    if (!logEnabled_.load())
        return;
    // The time is taken and the line built before the lock, which keeps the locked part short.
    // Lines from two threads can therefore land slightly out of time order.
    const QString time = QDateTime::currentDateTime().toString(kTimeFormat);
    const QByteArray bytes =
        (formatLine(time, MessageType, Location, Channel, DebugString) + QStringLiteral("\r\n"))
            .toUtf8();
    std::lock_guard lock(mutex_);
    if (fd_ < 0)
        return; // the file did not open: the line is lost, as specified
    // One write per line, nothing buffered.
    [[maybe_unused]] const ssize_t written = ::write(fd_, bytes.constData(), bytes.size());
}

void TLogger::Enable(const QString& LogDir) {
    logEnabled_.store(true);
    const QString name =
        LogDir + QStringLiteral("Debug_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd_hh.mm.ss")) +
        QStringLiteral(".log");
    // Opening with O_CREAT creates the file but no folders, so the path has to exist first.
    QDir().mkpath(LogDir);
    {
        // The lock ends with this block because writeHeader goes through Add, which takes the same
        // non-recursive mutex; calling it inside would deadlock.
        std::lock_guard lock(mutex_);
        // A second Enable without Disable replaces the open file, so the old descriptor is closed
        // first.
        if (fd_ >= 0)
            ::close(fd_);
        fileName_ = name;
        // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the
        // descriptor out of programs started later. On failure fd_ is negative, which Add and the
        // destructor check, while fileName_ still names the file that was tried.
        fd_ = ::open(QFile::encodeName(name).constData(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    }
    writeHeader();
}

void TLogger::Disable() {
    if (!logEnabled_.load())
        return;
    // The closing line must go out before the lock is taken, since Add locks too, and before the
    // flag is cleared, since Add would then drop it.
    Add(QStringLiteral("i"), QStringLiteral("TLogger.Disable"), 255,
        QStringLiteral("Stop debug session"));
    std::lock_guard lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the descriptor as closed, so that neither the destructor nor a later Enable closes a
    // number the system may have given to another file.
    fd_ = -1;
    logEnabled_.store(false);
}

QString TLogger::fileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

void TLogger::writeHeader() {
    const QString blank2 = QStringLiteral("  ");
    bool first = true;
    // The first header line carries "TLogger.Enable" as its location and the later ones blanks, so
    // the start of a session stands out.
    const auto line = [&](const QString& text) {
        Add(QStringLiteral("i"), first ? QStringLiteral("TLogger.Enable") : blank2, 255, text);
        first = false;
    };

    line(QStringLiteral("Start debug session"));
    line(QStringLiteral("***** Software information *****"));
    line(quoted(QStringLiteral("Software name        = "), SoftwareVer.SoftwareName));
    line(quoted(QStringLiteral("Software version     = "), SoftwareVer.SoftwareVersion));
    line(quoted(QStringLiteral("ardynx.dll version   = "), SoftwareVer.ardyndllversion));
    line(quoted(QStringLiteral("decoder.dll version  = "), SoftwareVer.decoderdllversion));
    line(quoted(QStringLiteral("libtarvo.dll version = "), SoftwareVer.libtarvoversion));
    // value() gives an empty string when the list is too short, so a CommandLine that was not
    // filled in prints as "".
    line(quoted(QStringLiteral("CMD Line             = "), CommandLine.value(0)));
    line(quoted(QStringLiteral("CMD Line parameter   = "), CommandLine.value(1)));

    const SystemFacts facts = collectSystemFacts();
    line(QStringLiteral(" "));
    line(QStringLiteral("***** OS Version information *****"));
    for (const QString& l : facts.os)
        line(l);
    line(QStringLiteral(" "));
    line(QStringLiteral("***** System information *****"));
    for (const QString& l : facts.system)
        line(l);
    line(QStringLiteral(" "));
    line(QStringLiteral("***** Memory information *****"));
    for (const QString& l : facts.memory)
        line(l);
    line(QStringLiteral(" "));
    line(QStringLiteral("***** HDD information *****"));
    for (const QString& l : facts.disks)
        line(l);
    line(QStringLiteral(" "));
    line(QStringLiteral("***** PC information *****"));
    if (!facts.hostName.isEmpty())
        line(QStringLiteral("PC Name = ") + QLatin1Char('"') + facts.hostName + QLatin1Char('"'));
    if (!facts.firstIPv4.isEmpty())
        line(QStringLiteral("PC IP = ") + facts.firstIPv4);

    // The driver's DMA parameters: a dump of its parameter file.
    line(QStringLiteral(" "));
    line(QStringLiteral("***** Driver parameters information *****"));
    const QString confPath = driverConfigPath();
    QFile conf(confPath);
    if (conf.open(QIODevice::ReadOnly)) {
        line(QLatin1Char('[') + confPath + QLatin1Char(']'));
        int lines = 0;
        // Reads at most 1000 lines, blank ones included in the count, so a huge file cannot flood
        // the log.
        while (!conf.atEnd() && lines++ < 1000) {
            const QString text = QString::fromUtf8(conf.readLine()).trimmed();
            if (!text.isEmpty())
                line(QStringLiteral("    ") + text);
        }
    }
    line(QString());
}

void ReportLibError(AppContext& ctx, std::int32_t errCode, const QString& Location) {
    // 0 selects the Russian text; every other language value is mapped to 1, the English one.
    const int language = ctx.UiLanguage == 0 ? 0 : 1;
    const QString errorText = TStringsClass::getLibErrorStr(errCode, language);
    const QString code = QString::number(errCode);
    const QString text = language == 0
                             ? QStringLiteral("Ошибка ") + code + QStringLiteral(" функции ") +
                                   Location + QStringLiteral(" : ") + errorText
                             : QStringLiteral("Error ") + code + QStringLiteral(" in function ") +
                                   Location + QStringLiteral(" : ") + errorText;
    showError(ctx.messages(), text);
    // The log gets the bare number as its text, independent of the interface language, and only
    // after the box's show call has returned.
    ctx.AppLog.Add(QStringLiteral("e"), Location, 255, code);
}

} // namespace ardyn
