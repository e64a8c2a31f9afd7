#pragma once

// Settings of windows that the configuration files store: the panorama's
// view, the vector diagram's packet length, the plots' colours and the
// recording file name. The main window owns one and hands it to those
// windows and to the configuration store.

#include <QString>

#include <cstdint>

namespace ardyn {

struct TWindowSettings {
    // Panorama
    double CentrFreq = 1000000; // kHz
    std::uint16_t UsredNew = 8; // averaging
    std::uint8_t RefSpeed = 2;  // refresh speed item
    float Opora = 0;            // reference level, dB
    double ViewBand = 72;       // MHz
    // Vector diagram
    std::uint32_t TiaPackLen = 6000;
    // Plot colours (0xBBGGRR)
    std::int32_t PointColor = 16777215;
    std::int32_t BGColor = 0;
    // Waterfalls under the spectrum and the panorama: shown or not, lines
    // per second, how a line joins its blocks (0 maximum, 1 mean)
    bool SpectrumWaterfall = false;
    bool PanoramaWaterfall = false;
    std::int32_t WaterfallRate = 25;
    std::int32_t WaterfallJoin = 0;
    // Main window
    QString RecFileName = QStringLiteral("data.bit");
};

} // namespace ardyn
