// A thread that asks for a higher scheduling priority gets what the system
// permits, only for itself, and says what it got.

#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace ardyn {
namespace {

int niceOfThisThread() {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(ThreadPriority, AThreadGetsWhatIsPermittedForItselfAlone) {
    const int before = niceOfThisThread();
    TThreadPriority got;
    int niceAfter = 0, policy = -1;
    std::thread asking([&] {
        got = raiseCallingThreadPriority(10, 10);
        niceAfter = niceOfThisThread();
        policy = ::sched_getscheduler(0);
    });
    asking.join();
    rlimit rt{};
    ASSERT_EQ(::getrlimit(RLIMIT_RTPRIO, &rt), 0);
    switch (got.kind) {
    case TThreadPriority::Kind::RealTime:
        // Within the limit, unless privileged (a limit of 0 holds only
        // unprivileged processes back).
        EXPECT_TRUE(rt.rlim_cur > 0 || ::geteuid() == 0) << rt.rlim_cur;
        EXPECT_EQ(policy, SCHED_RR);
        EXPECT_GE(got.value, 1);
        EXPECT_LE(got.value, 10);
        break;
    case TThreadPriority::Kind::Nice:
        EXPECT_EQ(niceAfter, got.value);
        EXPECT_LT(got.value, before);
        EXPECT_GE(got.value, before - 10);
        break;
    case TThreadPriority::Kind::Unchanged:
        EXPECT_EQ(niceAfter, before);
        break;
    }
    EXPECT_EQ(niceOfThisThread(), before); // the asking thread's alone
}

TEST(ThreadPriority, WhatWasGrantedIsSaidPlainly) {
    using K = TThreadPriority::Kind;
    EXPECT_EQ(describeThreadPriority({K::RealTime, 10}), QStringLiteral("real-time priority 10 (round robin)"));
    EXPECT_EQ(describeThreadPriority({K::Nice, -10}), QStringLiteral("nice -10"));
    EXPECT_EQ(describeThreadPriority({}), QStringLiteral("normal priority (no higher priority permitted)"));
}

} // namespace
} // namespace ardyn
