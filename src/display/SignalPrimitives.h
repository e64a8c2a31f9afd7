#pragma once

// The signal primitives the spectrum and panorama displays compute with:
// vector operations with the published semantics of the primitive names
// they carry (element types, argument order, status results), built on
// FFTW3 single precision and plain loops the compiler vectorises. Only the
// operations a display calls are offered.
//
// Every operation returns a status: 0 success, negative an error, positive
// a warning. CheckIppStatus turns any non-zero status into tiFFTException.
// Buffers come from AllocBuffer (whole pages, zeroed) and go back to
// FreeBuffer with the same size. All of it runs on the user-interface
// thread only (the FFT planner is not thread-safe).
//
// The transforms take their arrays anywhere, in place too. A plan is
// measured once on a block of its own arrays and runs directly on arrays
// laid out as that block's (alike aligned, split parts as far apart, output
// apart from input: the spectrum's and the panorama's blocks); any other
// arrays are copied through such a block, as FFTW runs a plan on no others.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace ardyn {

using Ipp8u = std::uint8_t;
using Ipp16s = std::int16_t;
using Ipp32f = float;
struct Ipp16sc {
    Ipp16s re;
    Ipp16s im;
};
struct Ipp32fc {
    Ipp32f re;
    Ipp32f im;
};
using IppStatus = int;

// Statuses (the published values).
inline constexpr IppStatus ippStsNoErr = 0;
inline constexpr IppStatus ippStsSingularity = 3; // warning: log10 of zero
inline constexpr IppStatus ippStsDivByZero = 6;   // warning: division by zero
inline constexpr IppStatus ippStsSizeErr = -6;
inline constexpr IppStatus ippStsNullPtrErr = -8;
inline constexpr IppStatus ippStsMemAllocErr = -9;
inline constexpr IppStatus ippStsFftOrderErr = -15;
inline constexpr IppStatus ippStsFftFlagErr = -16;

// Forward transform divided by the number of points.
inline constexpr int IPP_FFT_DIV_FWD_BY_N = 1;
inline constexpr int ippAlgHintNone = 0;

// A transform set up for 2^order points of split complex data.
struct IppsFFTSpec_C_32f;
// A transform set up for 2^order points of interleaved complex data (the
// faster layout for FFTW: about 1.8 times the split one at 32768 points).
struct IppsFFTSpec_C_32fc;
// A transform set up for 2^order real points.
struct IppsFFTSpec_R_32f;

// Where FFT plans are remembered between runs (FFTW wisdom), so that a size
// chosen before does not stall the window. Empty: nowhere.
void setFftWisdomFile(const QString& path);

IppStatus ippsFFTInitAlloc_C_32f(IppsFFTSpec_C_32f** plan, int order, int flag, int hint);
IppStatus ippsFFTGetBufSize_C_32f(const IppsFFTSpec_C_32f* plan, int* size);
IppStatus ippsFFTFree_C_32f(IppsFFTSpec_C_32f* plan);
IppStatus ippsFFTFwd_CToC_32f(const Ipp32f* srcRe, const Ipp32f* srcIm, Ipp32f* dstRe, Ipp32f* dstIm,
                              const IppsFFTSpec_C_32f* plan, Ipp8u* buffer);
// The same transform without the division by N, for callers that fold the
// (power-of-two, hence exact) scaling into an earlier multiplication.
IppStatus fftForwardUnscaled(const Ipp32f* srcRe, const Ipp32f* srcIm, Ipp32f* dstRe, Ipp32f* dstIm,
                             const IppsFFTSpec_C_32f* plan);
IppStatus ippsFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** plan, int order, int flag, int hint);
IppStatus ippsFFTFree_C_32fc(IppsFFTSpec_C_32fc* plan);
// The interleaved transform without the division by N (source and
// destination apart).
IppStatus fftForwardUnscaled(const Ipp32fc* src, Ipp32fc* dst, const IppsFFTSpec_C_32fc* plan);
// Real input: the transform of 2^order real points in the packed complex
// layout R0 0 R1 I1 ... R(N/2) 0 (N + 2 floats; the bins above N/2 are the
// conjugates of those below). The unscaled form leaves out the division by
// N, as fftForwardUnscaled does.
IppStatus ippsFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** plan, int order, int flag, int hint);
IppStatus ippsFFTFree_R_32f(IppsFFTSpec_R_32f* plan);
IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* plan, Ipp8u* buffer);
IppStatus fftForwardRealUnscaled(const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* plan);
// The Blackman coefficients of a length (computed once per length).
const Ipp32f* blackmanCoefficients(int len);

IppStatus ippsCplxToReal_16sc(const Ipp16sc* src, Ipp16s* dstRe, Ipp16s* dstIm, int len);
IppStatus ippsCplxToReal_32fc(const Ipp32fc* src, Ipp32f* dstRe, Ipp32f* dstIm, int len);
IppStatus ippsRealToCplx_32f(const Ipp32f* srcRe, const Ipp32f* srcIm, Ipp32fc* dst, int len);
IppStatus ippsConvert_16s32f(const Ipp16s* src, Ipp32f* dst, int len);
// 0.42 - 0.5 cos(2 pi n / (len - 1)) + 0.08 cos(4 pi n / (len - 1)); len >= 3.
IppStatus ippsWinBlackmanStd_32f_I(Ipp32f* srcDst, int len);
IppStatus ippsMagnitude_32f(const Ipp32f* srcRe, const Ipp32f* srcIm, Ipp32f* dst, int len);
// Decimal logarithm, 24-bit accuracy; zero gives -inf with a warning,
// a negative value NaN.
IppStatus ippsLog10_32f_A24(const Ipp32f* src, Ipp32f* dst, int len);
IppStatus ippsMulC_32f(const Ipp32f* src, Ipp32f val, Ipp32f* dst, int len);
IppStatus ippsAdd_32f_I(const Ipp32f* src, Ipp32f* srcDst, int len);
IppStatus ippsSub_32f_I(const Ipp32f* src, Ipp32f* srcDst, int len);
IppStatus ippsSubC_32f_I(Ipp32f val, Ipp32f* srcDst, int len);
IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* srcDst, int len);
IppStatus ippsDivC_32f(const Ipp32f* src, Ipp32f val, Ipp32f* dst, int len);
IppStatus ippsZero_32f(Ipp32f* dst, int len);
// The largest value and the index of its first occurrence.
IppStatus ippsMaxIndx_32f(const Ipp32f* src, int len, Ipp32f* max, int* index);
IppStatus ippsMul_32fc_I(const Ipp32fc* src, Ipp32fc* srcDst, int len);

// A primitive's status went wrong: the message is the status in decimal.
class tiFFTException : public std::runtime_error {
public:
    explicit tiFFTException(int status);
    int status() const { return status_; }

private:
    int status_;
};

// Takes the status as 16-bit signed; non-zero raises tiFFTException.
void CheckIppStatus(int status);

// Whole pages of zeroed read-write memory; raises std::runtime_error with the
// system's text when refused.
void* AllocBuffer(std::size_t size);
// A null pointer is ignored; the size is the one given to AllocBuffer.
void FreeBuffer(void* pointer, std::size_t size);

} // namespace ardyn
