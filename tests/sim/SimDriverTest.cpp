// The driver family as the start window and the hardware controller use it.

#include "SimFixture.h"
#include "support/QtPrinters.h"

#include <thread>

using namespace ardyn;
using namespace ardyn::test;

namespace {

// Checks the driver function tables against simulated boards: identity queries, refusals and their
// error texts, register access, injected faults and the call trace. A test starts the simulator
// first, because that is what loads the libraries behind driver(), quarn() and libs. Boards are
// addressed by index through a pointer to a byte. A board may be left open at the end, since
// TearDown resets the simulator.
class SimDriver : public SimFixture {};

TEST_F(SimDriver, DiscoveryNamesSerialsAndVersions) {
    startSimulator();
    const DriverLibrary& e = libs->enumerator();
    ASSERT_EQ(e.DeviceSupportedCount(), 3);
    const char* markers[] = {"001e", "0018", "001c"};
    // The index is a byte because the call takes its address. Lower-casing a copy lets the markers
    // match hex digits in either case, while the untouched name must not hold "bbbb" all in lower
    // case.
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::string name = e.GetFullDeviceName(&i);
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(lower.find("bbbb"), std::string::npos) << name;
        EXPECT_NE(lower.find(markers[i]), std::string::npos) << name;
        EXPECT_EQ(name.find("bbbb"), std::string::npos) << "mixed case expected: " << name;
    }

    std::uint8_t dev = 0;
    const DriverLibrary& e3 = driver(30);
    ASSERT_EQ(e3.CreateDeviceInstance(&dev), 0);
    char text[ARDYN_DRV_TEXT_SIZE];
    // Filling the array first makes a missing terminator visible: without the zero, "1001" would
    // run on into x characters and the comparison would fail.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(e3.GetModuleSerialNumber(&dev, text), 0);
    EXPECT_STREQ(text, "1001"); // zero-terminated decimal text
    ASSERT_EQ(e3.GetModuleVersion(&dev, text), 0);
    EXPECT_STREQ(text, "3.2.7");
    std::uint8_t converter = 0;
    ASSERT_EQ(e3.GetLConvertorType(&dev, &converter), 0);
    EXPECT_EQ(converter, 5);
    ASSERT_EQ(e3.GetLConvertorSerialNumber(&dev, text), 0);
    EXPECT_STREQ(text, "51001");
    ASSERT_EQ(e3.GetLConvertorVersion(&dev, text), 0);
    EXPECT_STREQ(text, "5");
    EXPECT_GE(e3.GetDeviceSlotID(&dev), 0);
    std::uint8_t zero = 0;
    EXPECT_EQ(e3.rSynthLoad(&dev, &zero), 0);
    EXPECT_EQ(e3.lSynthInit(&dev, 0), 0);
    EXPECT_EQ(e3.InitLConvertorVList(&dev), 0);
    EXPECT_EQ(e3.ADCLoadMulti(&dev), 0);
    float celsius = 0;
    ASSERT_EQ(e3.GetFPGATemperature(&dev, &celsius), 0);
    EXPECT_GT(celsius, 30.0f);
    EXPECT_LT(celsius, 70.0f);
    EXPECT_EQ(e3.FPGALoad(&dev, nullptr), 0); // bound but unused
    EXPECT_EQ(e3.ReleaseDeviceInstance(&dev), 0);

    // Type 18 boards have no synthesizer and a converter without serial.
    dev = 1;
    const DriverLibrary& e18 = driver(18);
    ASSERT_EQ(e18.CreateDeviceInstance(&dev), 0);
    EXPECT_NE(e18.rSynthLoad(&dev, &zero), 0);
    EXPECT_NE(e18.GetLConvertorSerialNumber(&dev, text), 0);
    EXPECT_EQ(e18.ReleaseDeviceInstance(&dev), 0);
}

TEST_F(SimDriver, BusyBoardAndWrongLibraryAreRefusedWithTheirOwnText) {
    startSimulator();
    std::uint8_t dev = 2;
    const DriverLibrary& e1 = driver(28);
    EXPECT_NE(e1.CreateDeviceInstance(&dev), 0);
    // Copied at once, so that the comparison after the thread has run uses the text as it was
    // here.
    const std::string busyText = e1.GetErrorMessage();
    EXPECT_NE(busyText.find("busy"), std::string::npos) << busyText;

    // The error text belongs to the calling thread.
    std::string otherThreadText;
    // The first call opens board 0 and the second is refused, which leaves an error text in this
    // thread. The text has to be fetched before the lambda ends, and join() completes before the
    // main thread reads the captured string.
    std::thread([&] {
        std::uint8_t d = 0;
        driver(30).CreateDeviceInstance(&d);
        d = 0;
        driver(30).CreateDeviceInstance(&d); // already open
        otherThreadText = driver(30).GetErrorMessage();
        driver(30).ReleaseDeviceInstance(&d);
    }).join();
    EXPECT_NE(otherThreadText.find("already open"), std::string::npos) << otherThreadText;
    EXPECT_EQ(std::string(e1.GetErrorMessage()), busyText);

    dev = 1; // a type 18 board through the type 30 library
    EXPECT_NE(driver(30).CreateDeviceInstance(&dev), 0);
    EXPECT_NE(std::string(driver(30).GetErrorMessage()).find("type 18"), std::string::npos);
    dev = 7;
    EXPECT_NE(driver(30).CreateDeviceInstance(&dev), 0);
}

TEST_F(SimDriver, RegisterFile) {
    startSimulator();
    std::uint8_t dev = 0;
    const DriverLibrary& e3 = driver(30);
    ASSERT_EQ(e3.CreateDeviceInstance(&dev), 0);
    // Offsets count bytes, so 2 * 4 reaches 32-bit register 2.
    PortRequest write{2 * 4, 0xCAFEBABE, 0, 0};
    ASSERT_EQ(e3._devoutp(&dev, &write), 0);
    PortRequest read{2 * 4, 0, 0, 0};
    ASSERT_EQ(e3._devinp(&dev, &read), 0);
    EXPECT_EQ(read.Value, 0xCAFEBABEu);
    // Register 0 packs the version one byte per part: 0x00030207 is 3, 2, 7, matching the text
    // "3.2.7" from GetModuleVersion.
    PortRequest version{0, 0, 0, 0};
    ASSERT_EQ(e3._devinp(&dev, &version), 0);
    EXPECT_EQ(version.Value, 0x00030207u);
    // Writing to the version register reports success but changes nothing, which only reading it
    // back can show.
    PortRequest readOnly{0, 1, 0, 0};
    ASSERT_EQ(e3._devoutp(&dev, &readOnly), 0);
    ASSERT_EQ(e3._devinp(&dev, &version), 0);
    EXPECT_EQ(version.Value, 0x00030207u);
    // Register 1 holds the temperature in sixteenths: a raw 752 is 47, and 672 to 832 is accepted.
    PortRequest temperature{4, 0, 0, 0};
    ASSERT_EQ(e3._devinp(&dev, &temperature), 0);
    EXPECT_NEAR(temperature.Value / 16.0, 47, 5);
    PortRequest outside{4096 * 4, 0, 0, 0};
    EXPECT_NE(e3._devinp(&dev, &outside), 0);
    ASSERT_EQ(e3.ReleaseDeviceInstance(&dev), 0);
    EXPECT_NE(e3._devinp(&dev, &read), 0); // closed
}

TEST_F(SimDriver, ConfiguredBoardsAndInjectedFaults) {
    startSimulator(
        "[board.0]\ntype = 19\nconverter_type = 1\ndecoder = M3\nserial = 4242\nslot = 200\n"
        "[fault.a]\ncall = CreateDeviceInstance\nstatus = 9\nnth = 2\n");
    ASSERT_EQ(libs->enumerator().DeviceSupportedCount(), 1);
    std::uint8_t dev = 0;
    const DriverLibrary& m1 = driver(19);
    EXPECT_EQ(m1.GetDeviceSlotID(&dev), 200);
    ASSERT_EQ(m1.CreateDeviceInstance(&dev), 0);
    // Released so that the next create cannot fail merely because the board is still open; the 9
    // then comes from the fault, which counts calls.
    ASSERT_EQ(m1.ReleaseDeviceInstance(&dev), 0);
    EXPECT_EQ(m1.CreateDeviceInstance(&dev), 9); // the second call fails
    EXPECT_NE(std::string(m1.GetErrorMessage()).find("injected"), std::string::npos);
    EXPECT_EQ(m1.CreateDeviceInstance(&dev), 0); // and only that one
    char serial[ARDYN_DRV_TEXT_SIZE];
    ASSERT_EQ(m1.GetModuleSerialNumber(&dev, serial), 0);
    EXPECT_STREQ(serial, "4242");
    std::uint8_t version = 0;
    ASSERT_EQ(quarn().createInstance(&dev), 0);
    ASSERT_EQ(quarn().initLibrary(&dev, firmwareFolder().c_str()), 0);
    ASSERT_EQ(quarn().getDecoderVersionOnBoard(&dev, &version), 0);
    EXPECT_EQ(version, 2); // DECODER_M3
}

TEST_F(SimDriver, TraceLinesNameEveryArgumentAndRecord) {
    startSimulator();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    // The trace prints the record as hex bytes in memory order: 2, 1, 1 give 020101, 0x0120 gives
    // 2001 with its low byte first, and the final 0 gives 00.
    const TPLLRecord pll{2, 1, 1, 0x0120, 0};
    ASSERT_EQ(quarn().setPLL(&dev, 3, &pll), 0);
    ASSERT_EQ(quarn().setCarrierFrequency(&dev, 1, 1005000e3), 0);
    const std::string t = trace();
    EXPECT_NE(t.find("{\"lib\":\"ardyne3\",\"fn\":\"CreateDeviceInstance\",\"dev\":0,\"ret\":0}\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("{\"lib\":\"quarn\",\"fn\":\"setPLL\",\"dev\":0,\"ch\":3,\"rec\":"
                     "\"020101200100\",\"ret\":0}\n"),
              std::string::npos)
        << t;
    EXPECT_NE(
        t.find("\"fn\":\"setCarrierFrequency\",\"dev\":0,\"ch\":1,\"hz\":1005000000,\"ret\":0"),
        std::string::npos)
        << t;
    // Only the start of the line is matched, because the folder path depends on the build.
    EXPECT_NE(t.find("\"fn\":\"initLibrary\",\"dev\":0,\"folder\":\""), std::string::npos);
}

} // namespace
