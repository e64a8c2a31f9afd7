// The exact records the controller and the decoder control send, read back
// from the simulator's trace.

#include "DeviceFixture.h"
#include "support/QtPrinters.h"

#include <cstring>

using namespace ardyn;
using namespace ardyn::test;

namespace {

// Brings a board up in a given mode, fills fields of the controller or the decoder control, calls
// a sending method and compares the bytes traced for that library call. The expected bytes are
// either written out as hex or taken from memory through hex(). Numbers go out low byte first, so
// 0x0120 reads 2001. The mode, and sometimes the converter type or submode, decides a record's
// layout, which is why the tests reopen the board for each one. Some sends also change the channel
// parameters kept in the controller, and those are checked too.
QString hex(const void* data, std::size_t size) {
    return QString::fromLatin1(
        QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)).toHex());
}

class ControllerRecords : public DeviceFixture {};

TEST_F(ControllerRecords, PllRecordPerMode) {
    struct Row {
        const char* what;
        std::uint8_t device, type;
        TmTDMA mode;
        QString record; // band, carrier tracking, clock tracking, preamble (LE 16), modulation
    };
    // The first record splits into 02, 01, 00, 2001 and 00. All rows get the same field values, so
    // the differences come from the mode alone: tmMCH sends modulation 0 although ModKind is set,
    // and tmDirectWay sends band 0 although PLLBand is 2.
    const Row rows[] = {
        {"MCH: band, UWord preamble, modulation 0", 0, 30, tmMCH, QStringLiteral("020100200100")},
        {"SkyWAN as MCH", 0, 30, tmSkyWan, QStringLiteral("020100200100")},
        {"DirectWay: band 0, preamble 27", 0, 30, tmDirectWay, QStringLiteral("0001001b0000")},
        {"iDirect: low 16 bits of the iDirect preamble, ModKind", 0, 30, tmIDirect,
         QStringLiteral("020100452303")},
        {"A-TDMA: preamble 2, ModKind", 0, 30, tmATdma, QStringLiteral("020100020003")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        openAndInitialise(r.device, r.type, r.mode);
        hw().PLLBand[1] = 2;
        hw().CarrierTracking[1] = 1;
        hw().ClockTracking[1] = 0;
        hw().ChannelParam[1].UWord.PreambleLength = 0x0120;
        // This needs 17 bits while the record has room for 16, so 0x2345 is sent, as 4523.
        hw().ChannelParam[1].iDir.preambleLength = 0x12345;
        hw().ModKind[1] = st8PSK;
        hw().SetPLL(1, false);
        EXPECT_EQ(lastRecord(QStringLiteral("setPLL"), 1), r.record);
        opening.reset();
        store.reset();
    }
}

TEST_F(ControllerRecords, GainStageRecords) {
    openAndInitialise(1, 18, tmMCH); // converter type 2
    hw().ARU1 = {};
    hw().ARU1.Gain = 0x0102;
    hw().ARU1.Manual = 1;
    hw().ARU1.Att = 7;
    hw().SetARU1();
    EXPECT_EQ(lastRecord(QStringLiteral("setGC1")), QStringLiteral("02010107"));
    // ARU1 is not set again, so the second record differs through the converter type alone: the
    // two gain bytes become zero, while the manual flag 01 and the attenuation 07 stay.
    hw().LCType = 5; // a converter of type 3 and above takes no gain
    hw().SetARU1();
    EXPECT_EQ(lastRecord(QStringLiteral("setGC1")), QStringLiteral("00000107"));

    // threshold, limit, gain, manual, time constants high and low
    hw().ARU2.Limit = 4032;
    // With 1 as the first entry the time constants sent are 0 and 5, which do not come from the
    // zeros given here.
    hw().RegARU2Arr[2] = {1, 0, 0, 0};
    hw().SetARU2(2);
    EXPECT_EQ(lastRecord(QStringLiteral("setGC2"), 2),
              QStringLiteral("7062c00f0000000005")); // 25200, pulse
    hw().ARU2.Manual[2] = 1;
    hw().ARU2.Gain[2] = 0x1234;
    // With 2 as the first entry the second and third are sent as the time constants, 03 and 04.
    // Limit keeps its earlier 4032, sent as c00f.
    hw().RegARU2Arr[2] = {2, 3, 4, 1.5};
    hw().SetARU2(2);
    EXPECT_EQ(lastRecord(QStringLiteral("setGC2"), 2),
              QStringLiteral("0852c00f3412010304")); // 21000, custom
}

TEST_F(ControllerRecords, CorrelatorPerMode) {
    openAndInitialise(0, 30, tmMCH);
    TChannelParam& p = hw().ChannelParam[3];
    p.UWord.IWord[0] = 0x11223344;
    p.UWord.QWord[0] = 0x55667788;
    p.UWord.Mask = 0xFFFF0000;
    p.UWord.PacketLength = 0x80;
    p.UWord.CorrelTreshold = 0xFA0;
    hw().LoadCorrelator(3, 1);
    EXPECT_EQ(lastRecord(QStringLiteral("loadCorrelator"), 3),
              QStringLiteral("44332211887766550000ffff0180000000a00f0000"));
    opening.reset();

    openAndInitialise(0, 30, tmDirectWay);
    hw().ChannelParam[3].dt = 0.07;
    hw().LoadCorrelator(3, 0);
    const double dt = 0.07;
    // In this mode the record is nothing but the eight bytes of the double as they lie in memory.
    EXPECT_EQ(lastRecord(QStringLiteral("loadCorrelator"), 3), hex(&dt, 8));
    opening.reset();

    openAndInitialise(0, 30, tmATdma);
    hw().ChannelParam[3].ATdma.correlatorPacketLength = 1788;
    hw().ChannelParam[3].ATdma.correlatorThreshold = 600;
    hw().LoadCorrelator(3, 0);
    // Same 21-byte layout as in tmMCH, with the words and mask zero: 1788 is 0x06fc and 600 is
    // 0x0258. The length is also copied to UWord.PacketLength, as the next check shows.
    EXPECT_EQ(lastRecord(QStringLiteral("loadCorrelator"), 3),
              QStringLiteral("000000000000000000000000") + QStringLiteral("00fc06000058020000"));
    EXPECT_EQ(hw().ChannelParam[3].UWord.PacketLength, 1788u);
    opening.reset();

    openAndInitialise(0, 30, tmIDirect, idirEvo);
    TIDirParam& d = hw().ChannelParam[3].iDir;
    std::memcpy(d.uw, "0C330C0FF3F3033F", 16);
    d.uwLength = 16;
    d.burstLength = 832;
    hw().LoadCorrelator(3, 0);
    // The record is the first 153 bytes of TIDirParam as they lie in memory, so moving or resizing
    // a field within them changes what the library receives.
    EXPECT_EQ(lastRecord(QStringLiteral("loadCorrelator"), 3), hex(&d, 153));
    opening.reset();

    openAndInitialise(0, 30, tmIDirect, idirInfin);
    hw().ChannelParam[3].iDir.infinityMode = 2;
    hw().ChannelParam[3].iDir.infinityCorrelatorThreshold = 4000;
    hw().LoadCorrelator(3, 0);
    // One byte of mode, then the threshold 4000 (0x0fa0) in four bytes.
    EXPECT_EQ(lastRecord(QStringLiteral("loadCorrelator"), 3), QStringLiteral("02a00f0000"));
    EXPECT_EQ(hw().ChannelParam[3].UWord.PacketLength,
              1472u); // the library's packet length of that mode
}

TEST_F(ControllerRecords, DecoderMessagePerMode) {
    struct Row {
        const char* what;
        std::uint8_t device, type;
        TmTDMA mode;
        TiDirMode idMode;
        TSWMode swMode;
        int size;
    };
    // The sizes are a header plus entries per channel: 9 + 8 * 5 = 49, 2 + 8 * 8 = 66, 1 + 8 * 56
    // = 449, 1 + 4 = 5 and 1 + 8 * 4 = 33.
    const Row rows[] = {
        {"DirectWay", 0, 30, tmDirectWay, idirEvo, swStd, 6},
        {"MCH", 1, 18, tmMCH, idirEvo, swStd, 49},
        {"SkyWAN standard", 0, 30, tmSkyWan, idirEvo, swStd, 49},
        {"SkyWAN 7000", 0, 30, tmSkyWan, idirEvo, sw7000, 66},
        {"iDirect Evolution", 0, 30, tmIDirect, idirEvo, swStd, 449},
        {"iDirect Infinity", 0, 30, tmIDirect, idirInfin, swStd, 5},
        {"A-TDMA", 0, 30, tmATdma, idirEvo, swStd, 33},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        openAndInitialise(r.device, r.type, r.mode, r.idMode, r.swMode);
        dec().AllPacketLength = 0x01020304;
        dec().Scr = 0xA5A5;
        dec().ScrEn = true;
        dec().header = true;
        // All eight channels are filled even where the board has four, so zeros in the upper
        // entries must come from the sender and not from unset fields.
        for (int ch = 0; ch < 8; ++ch) {
            TChannelParam& p = hw().ChannelParam[static_cast<std::size_t>(ch)];
            p.Speed = 1;
            p.UWord.PacketLength = static_cast<std::uint32_t>(0x100 + ch);
            p.SW7000 = {static_cast<std::uint8_t>(ch), 2, 4, 1};
            p.ATdma = {static_cast<std::uint8_t>(ch % 3), 1, 2, 30, 0, 0};
            p.iDir.infinityMode = static_cast<std::uint8_t>(ch);
            p.iDir.payloadLength = 100 + ch;
            p.iDir.infPilot1 = 7;
            // Only channel 0 is 8PSK, which lets the iDirect case tell a kept pilot size from a
            // cleared one.
            hw().ModKind[static_cast<std::size_t>(ch)] = ch == 0 ? st8PSK : stQPSK;
        }
        clearTrace();
        dec().LoadReg();
        const QByteArray sent =
            QByteArray::fromHex(lastRecord(QStringLiteral("loadDecParameters")).toLatin1());
        // Built a second time from the same fields, this shows only that the message was sent
        // unaltered; the literal bytes below pin the layout.
        const auto expected = dec().decoderMessage();
        ASSERT_EQ(sent.size(), r.size);
        EXPECT_EQ(sent, QByteArray(reinterpret_cast<const char*>(expected.data()),
                                   static_cast<qsizetype>(expected.size())));
        // The elements are plain char, which can be signed; the cast keeps values from 0x80 up
        // positive.
        const auto at = [&](int i) { return static_cast<std::uint8_t>(sent[i]); };
        switch (r.mode) {
        case tmDirectWay:
            EXPECT_EQ(sent.toHex(), QByteArray("040302010101"));
            break;
        case tmMCH: // 4 channels on type 18: entries 4 to 7 are zeros
            EXPECT_EQ(sent.left(9).toHex(), QByteArray("04030201a5a5000001"));
            // Channel 0: speed 01, then packet length 0x100 in four bytes.
            EXPECT_EQ(sent.mid(9, 5).toHex(), QByteArray("0100010000"));
            EXPECT_EQ(sent.mid(9 + 4 * 5), QByteArray(20, '\0'));
            break;
        case tmSkyWan:
            if (r.swMode == sw7000) {
                EXPECT_EQ(sent.left(2).toHex(), QByteArray("0101"));
                // The four SW7000 bytes 01 02 04 01, then packet length 0x101.
                EXPECT_EQ(sent.mid(2 + 8, 8).toHex(), QByteArray("0102040101010000")); // channel 1
            }
            break;
        case tmIDirect:
            if (r.idMode == idirInfin) {
                EXPECT_EQ(sent.toHex(), QByteArray("0100010203")); // channels 0 to 3 only
            } else {
                EXPECT_EQ(at(1), 100);             // payload of channel 0
                // The pilot size lies 40 bytes into a channel's 56-byte entry.
                EXPECT_EQ(at(1 + 10 * 4), 7);      // 8PSK channel 0 keeps its pilot size
                EXPECT_EQ(at(1 + 56 + 10 * 4), 0); // channel 1 (QPSK) loses it
                EXPECT_EQ(+hw().ChannelParam[1].iDir.infPilot1, 0); // and so does its stored record
            }
            break;
        case tmATdma: // all eight channels, whatever ChannelCount
            EXPECT_EQ(sent.mid(1, 8).toHex(), QByteArray("0001021e0101021e"));
            // Offset 29 is 1 + 7 * 4, the entry of channel 7, whose first byte is 7 % 3 = 1.
            EXPECT_EQ(sent.mid(29, 4).toHex(), QByteArray("0101021e"));
            break;
        default:
            break;
        }
        // DirectWay never sends the spectrum inversion; the other modes do.
        EXPECT_EQ(calls(QStringLiteral("spectrumInversion")).empty(), r.mode == tmDirectWay);
        EXPECT_FALSE(calls(QStringLiteral("setChannelMask")).empty());
        opening.reset();
        store.reset();
    }
}

} // namespace
