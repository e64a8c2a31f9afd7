/*
 * Runs the real board opening, controller and decoder control against a simulated board and lets
 * tests read back what reached the libraries. Configuration travels through files in the test's
 * folder and environment variables that name them, so the order is useDriverParameters(),
 * startSimulator(), then open() or openAndInitialise(). The simulator appends its calls to a trace
 * file, which calls() and lastRecord() parse on each request. The variables and the simulator
 * instance belong to the whole process, so TearDown() has to clear them for the next test.
 */
#include "DeviceFixture.h"

#include <QFile>
#include <QJsonDocument>

namespace ardyn::test {

// Loads no libraries yet, which leaves a test free to choose its own simulator configuration
// first.
void DeviceFixture::SetUp() {
    ctx = std::make_unique<AppContext>(box);
    ctx->UiLanguage = 1;
    ctx->dev.ProgramFolder = QStringLiteral(ARDYN_BIN_DIR);
    ctx->DataFolder = dir.path();
    qputenv("ARDYN_DRIVER_CONF", QByteArray(ARDYN_BIN_DIR "kvbus.conf"));
}

void DeviceFixture::TearDown() {
    // The opening was built on the libraries and the context, so it goes first and the libraries
    // after it.
    opening.reset();
    store.reset();
    libs.reset();
    qunsetenv("ARDYN_SIM_CONFIG");
    qunsetenv("ARDYN_SIM_TRACE");
    qunsetenv("ARDYN_DRIVER_CONF");
    sim::Simulator::instance().reset();
}

void DeviceFixture::startSimulator(const std::string& config) {
    // The text is placed inside [simulator], so leading keys extend that section and a heading
    // such as [board.0] ends it.
    dir.write(QStringLiteral("sim.ini"), QByteArray::fromStdString("[simulator]\n" + config));
    qputenv("ARDYN_SIM_CONFIG", dir.file(QStringLiteral("sim.ini")).toLocal8Bit());
    qputenv("ARDYN_SIM_TRACE", dir.file(QStringLiteral("trace.jsonl")).toLocal8Bit());
    sim::Simulator::instance().reset();
    // An opening keeps referring to the old libraries, so reset it before starting the simulator
    // again.
    libs = std::make_unique<TBoardLibraries>(box);
    ASSERT_TRUE(libs->loadAll(QStringLiteral(ARDYN_BIN_DIR)).isEmpty());
}

void DeviceFixture::useDriverParameters(int channels, int perChannel, std::uint32_t bufferBytes) {
    QByteArray sizes;
    // One entry for each descriptor: 16 channels of 4 buffers give 64 sizes.
    for (int i = 0; i < channels * perChannel; ++i)
        sizes += (i ? "," : "") + QByteArray::number(bufferBytes);
    dir.write(QStringLiteral("kvbus.conf"), "[Parameters]\nCHCount=" + QByteArray::number(channels) +
                                                "\nBuffersPerCH=" + QByteArray::number(perChannel) +
                                                "\nCHBufferLENs=" + sizes + "\n");
    qputenv("ARDYN_DRIVER_CONF", dir.file(QStringLiteral("kvbus.conf")).toLocal8Bit());
}

BoardOpenResult DeviceFixture::open(std::uint8_t device, std::uint8_t type, TmTDMA mode,
                                    TiDirMode idMode, TSWMode swMode) {
    // Libraries already loaded are kept, so a test can open several boards on one simulator.
    if (!libs)
        startSimulator();
    ctx->dev.DeviceTypeCode = type;
    ctx->dev.CurrentTdmaMode = mode;
    ctx->dev.CurrentIDirMode = idMode;
    ctx->dev.CurrentSWMode = swMode;
    opening = std::make_unique<TBoardOpening>(*ctx, *libs, system);
    if (withStore) {
        // The store needs the controller and decoder control, which exist only once the opening
        // has made them, so it is built in this callback. The fixture owns it.
        opening->createStore = [this](TArdynHWClass& hw, TDECClass& dec) {
            store = std::make_unique<TStoregeClass>(*ctx, hw, dec, windows);
        };
    }
    opening->countChannels();
    return opening->open(device);
}

void DeviceFixture::openAndInitialise(std::uint8_t device, std::uint8_t type, TmTDMA mode,
                                      TiDirMode idMode, TSWMode swMode) {
    // A failed opening prints the recorded messages, which usually name the cause.
    ASSERT_EQ(open(device, type, mode, idMode, swMode), BoardOpenResult::Opened)
        << box.texts().join('\n').toStdString();
    opening->initialise();
    // The start-up configuration names the sub-mode (Evolution and SkyWAN
    // standard when it has none); a different one is applied as the
    // iDirect and unique-word windows apply it.
    if (ctx->dev.CurrentIDirMode != idMode || ctx->dev.CurrentSWMode != swMode) {
        ctx->dev.CurrentIDirMode = idMode;
        ctx->dev.CurrentSWMode = swMode;
        opening->initialise();
    }
}

std::vector<QJsonObject> DeviceFixture::calls(const QString& fn) const {
    std::vector<QJsonObject> out;
    QFile f(dir.file(QStringLiteral("trace.jsonl")));
    // No file means nothing was traced, which is an empty result and not an error.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // The piece after the last line break parses to an empty object and is dropped here.
        if (!o.isEmpty() && (fn.isEmpty() || o.value(QStringLiteral("fn")).toString() == fn))
            out.push_back(o);
    }
    return out;
}

QString DeviceFixture::lastRecord(const QString& fn, int ch, const char* field) const {
    const auto all = calls(fn);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // A record without a channel reads as -1 and so never matches a requested one.
        if (ch < 0 || it->value(QStringLiteral("ch")).toInt(-1) == ch)
            return it->value(QString::fromLatin1(field)).toString();
    }
    return {};
}

void DeviceFixture::clearTrace() {
    QFile::remove(dir.file(QStringLiteral("trace.jsonl")));
}

} // namespace ardyn::test
