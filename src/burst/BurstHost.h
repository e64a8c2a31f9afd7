#pragma once

// What the burst-format engines and windows use of the program: the
// context, the controller and decoder control (they exist only while a
// board session runs), the decoder library's tables and calculations, and
// the main window's refreshes.

#include <functional>

namespace ardyn {

class AppContext;
class DecoderLibrary;
class TArdynHWClass;
class TDECClass;

struct TBurstHost {
    AppContext& ctx;
    const DecoderLibrary& library;
    std::function<TArdynHWClass*()> hw;
    std::function<TDECClass*()> decoder;
    // The main window's UpdateFace and setupDecTabControls.
    std::function<void()> updateFace;
    std::function<void()> setupDecTab;
};

} // namespace ardyn
