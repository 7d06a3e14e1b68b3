// The first call of a deferred function loads its library and reaches the function with the
// caller's arguments intact, whether they travel in integer, vector or stack slots.
#include "platform/deferred/DeferredLibraries.h"

#include <gtest/gtest.h>

#include <lcms2.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace pivora {
namespace {

#ifdef PIVORA_LIBRARIES_DEFERRED
constexpr bool deferred = true;
#else
constexpr bool deferred = false;
#endif

bool listed(const std::string& soname) {
    const auto all = deferredLibraries();
    return std::find(all.begin(), all.end(), soname) != all.end();
}

TEST(DeferredLibraries, ALibraryLoadsOnTheFirstCallOfOneOfItsFunctions) {
    if (!deferred) GTEST_SKIP() << "this build links the libraries as usual";
    ASSERT_TRUE(listed("liblcms2.so.2"));
    EXPECT_FALSE(isLibraryLoaded("liblcms2.so.2"));
    EXPECT_EQ(cmsGetEncodedCMMversion(), LCMS_VERSION);
    EXPECT_TRUE(isLibraryLoaded("liblcms2.so.2"));
    EXPECT_EQ(cmsGetEncodedCMMversion(), LCMS_VERSION);  // through the filled slot
}

TEST(DeferredLibraries, IntegerAndVectorArgumentsReachTheFunction) {
    // Each of these is the first call of its function, so it passes through the resolver.
    EXPECT_EQ(av_rescale_rnd(7, 1000, 3, AV_ROUND_UP), 2334);
    const AVRational third = av_d2q(1.0 / 3.0, 1000);
    EXPECT_EQ(third.num, 1);
    EXPECT_EQ(third.den, 3);
    EXPECT_EQ(av_rescale_q(90000, AVRational{1, 90000}, AVRational{1, 1000}), 1000);
}

std::string logged;
void keepLine(void*, int, const char* format, va_list arguments) {
    std::array<char, 512> line{};
    std::vsnprintf(line.data(), line.size(), format, arguments);
    logged += line.data();
}

TEST(DeferredLibraries, VariadicCallsKeepTheirFloatingPointArguments) {
    // Nine doubles fill every vector argument register and spill onto the stack; a variadic call
    // also carries the count of vector registers used in %al.
    av_log_set_callback(keepLine);
    av_log(nullptr, AV_LOG_ERROR, "%d %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %s|", 7, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5,
           7.5, 8.5, 9.5, "end");
    EXPECT_EQ(logged, "7 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5 end|");
    av_log_set_callback(av_log_default_callback);
}

TEST(DeferredLibraries, ArgumentsPassedOnTheStackReachTheFunction) {
    // Ten arguments: the last four (flags and the filters) are passed on the stack. A wrong flag
    // or a garbage filter pointer gives no context or a wrong picture.
    SwsContext* context = sws_getContext(4, 2, AV_PIX_FMT_GRAY8, 2, 1, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    const uint8_t source[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    uint8_t target[16] = {};
    const uint8_t* sourcePlanes[4] = {source, nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {4, 0, 0, 0};
    uint8_t* targetPlanes[4] = {target, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {16, 0, 0, 0};
    EXPECT_EQ(sws_scale(context, sourcePlanes, sourceStrides, 0, 2, targetPlanes, targetStrides), 1);
    // Nearest-neighbour halving picks one of each pair of source pixels.
    EXPECT_TRUE(target[0] == 10 || target[0] == 20 || target[0] == 50 || target[0] == 60) << int(target[0]);
    EXPECT_TRUE(target[1] == 30 || target[1] == 40 || target[1] == 70 || target[1] == 80) << int(target[1]);
    sws_freeContext(context);
}

}  // namespace
}  // namespace pivora
