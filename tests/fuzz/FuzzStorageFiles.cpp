// Fuzz target: configuration and unique-word files as the configuration
// store reads them into the controller (a station receives such files from
// other stations). The first byte chooses the mode and the board's shape,
// the second how the file is read; the rest is the file. Every key lands in
// a field of its own size without overflowing anything, and a configuration
// saved from what was read reads back to the same file (a save is stable).

#include "app/AppContext.h"
#include "app/UnattendedMessageBox.h"
#include "config/StorClassUnit.h"
#include "config/WindowSettings.h"
#include "device/ArdynHWClass.h"
#include "device/BoardLibraries.h"
#include "device/DECUnit.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn;
    if (size < 2)
        return 0;
    static const QString folder = QStringLiteral("/tmp/ardyn-fuzz-storage-%1/").arg(::getpid());
    static const bool made = QDir().mkpath(folder);
    if (!made)
        return 0;
    const std::uint8_t shape = data[0];
    const std::uint8_t how = data[1];

    UnattendedMessageBox box;
    AppContext ctx(box);
    ctx.DataFolder = folder;
    TDeviceState& dev = ctx.dev;
    dev.CurrentTdmaMode = static_cast<TmTDMA>(shape % 5);
    dev.CurrentSWMode = (shape & 0x08) ? sw7000 : swStd;
    dev.ModulationSelectable = shape & 0x10;
    dev.MultiChannelDmd = shape & 0x20;
    static const std::uint8_t counts[] = {3, 4, 8, 8};
    dev.ChannelCount = counts[(shape >> 6) & 3];

    const bool ini = how & 1;
    const QString file = folder + (ini ? QStringLiteral("in.cfg") : QStringLiteral("in.cfg.xml"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data + 2), static_cast<qint64>(size - 2));
    }
    TBoardLibraries libs(box); // nothing bound: device 255 makes no board call
    TArdynHWClass hw(ctx, libs, 255);
    TDECClass dec(ctx, libs, hw);
    TWindowSettings windows;
    TStoregeClass store(ctx, hw, dec, windows);
    try {
        if (how & 2)
            store.LoadUWConfig(file, how & 4);
        else
            store.LoadConfig(file);
    } catch (const TConfigError&) {
        return 0;
    }
    if (hw.currentChannel() >= dev.ChannelCount)
        std::abort();
    const QString first = folder + QStringLiteral("first.cfg.xml");
    const QString second = folder + QStringLiteral("second.cfg.xml");
    QFile::remove(first);
    QFile::remove(second);
    try {
        store.SaveConfig(first);
        store.LoadConfig(first);
        store.SaveConfig(second);
    } catch (const TConfigError&) {
        std::abort(); // what the store wrote it must read
    }
    if (readAll(first) != readAll(second))
        std::abort();
    return 0;
}
