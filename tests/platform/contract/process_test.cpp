// Free space, named mutexes, ticks and the small process services.
#include <chrono>
#include <string>

#include "platform/ticks.h"
#include "tests/platform/contract/contract_fixture.h"

namespace contract {
namespace {

namespace code = platform::code;

// Mutex names are machine-wide on Windows: keep this run's apart from any
// other program's that may be running beside the tests.
std::string run_unique(const std::string& name) {
    static const std::string suffix =
        "-contract-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    return name + suffix;
}

TEST_F(ContractTest, FreeSpaceOverrideIsAnsweredToTheByte) {
    const std::uint64_t figures[] = {19'999'999, 20'000'000, 0, 5'000'000'000};
    for (std::uint64_t want : figures) {
        if (!env().set_free_space(env().main_drive(), want)) GTEST_SKIP() << "cannot set free space";
        std::uint64_t bytes = 1;
        ASSERT_EQ(sys().free_space(env().main_drive(), bytes), code::ok);
        EXPECT_EQ(bytes, want);
        bytes = 1;
        ASSERT_EQ(sys().free_space(0, bytes), code::ok);  // 0 is the current drive
        EXPECT_EQ(bytes, want);
    }
}

TEST_F(ContractTest, FreeSpaceOfARealDriveAndOfNoDrive) {
    std::uint64_t bytes = 0;
    ASSERT_EQ(sys().free_space(env().other_drive(), bytes), code::ok);
    EXPECT_GT(bytes, 0u);
    EXPECT_NE(sys().free_space(env().missing_drive(), bytes), code::ok);
}

TEST_F(ContractTest, MutexHeldByAnotherProcessAlreadyExists) {
    const std::string name = run_unique("KORVELT.EXE");
    auto other = env().hold_mutex_in_other_process(name);
    if (!other) GTEST_SKIP() << "cannot start a second process";

    platform::MutexHandle m;
    bool existed = false;
    ASSERT_EQ(sys().create_mutex(name, true, m, existed), code::ok);
    EXPECT_TRUE(m.valid());  // a handle to the existing mutex
    EXPECT_TRUE(existed);
    sys().close_mutex(m);

    // Names are compared as written.
    ASSERT_EQ(sys().create_mutex(run_unique("korvelt.exe"), true, m, existed), code::ok);
    EXPECT_FALSE(existed);
    sys().close_mutex(m);

    other.reset();
    ASSERT_EQ(sys().create_mutex(name, true, m, existed), code::ok);
    EXPECT_FALSE(existed);
    sys().close_mutex(m);
}

TEST_F(ContractTest, MutexCreatedTwiceInOneProcessAlreadyExistsOnTheSecondTime) {
    const std::string name = run_unique("BRAXOLIN.EXE");
    platform::MutexHandle first, second;
    bool existed = true;
    ASSERT_EQ(sys().create_mutex(name, true, first, existed), code::ok);
    EXPECT_FALSE(existed);
    ASSERT_EQ(sys().create_mutex(name, true, second, existed), code::ok);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(second.valid());
    EXPECT_NE(first.id, second.id);
    sys().close_mutex(second);
    sys().close_mutex(first);

    ASSERT_EQ(sys().create_mutex(name, true, first, existed), code::ok);
    EXPECT_FALSE(existed);
    sys().close_mutex(first);
}

TEST(Ticks, ElapsedIsTheDifferenceModulo2To32) {
    struct Case {
        std::uint32_t start, now, elapsed;
    };
    const Case cases[] = {
        {1000, 3000, 2000},
        {0xFFFFFF00u, 0x00000100u, 0x200},
        {0xFFFFFFFFu, 0, 1},
        {5, 5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::ticks_elapsed(c.start, c.now), c.elapsed) << c.start;
}

TEST_F(ContractTest, TickCounterWrapsAndElapsedStaysSmall) {
    const std::uint32_t start = 0xFFFFFFFFu - 3;
    if (!env().set_tick_count(start)) GTEST_SKIP() << "cannot set the tick counter";
    // Wait for the wrap (a few milliseconds), with a generous way out.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::uint32_t now = sys().tick_count();
    while (now >= start && std::chrono::steady_clock::now() < give_up) now = sys().tick_count();
    ASSERT_LT(now, start) << "counter did not wrap";
    EXPECT_LT(platform::ticks_elapsed(start, now), 20'000u);
}

TEST_F(ContractTest, ProcessServices) {
    EXPECT_EQ(sys().platform_id(), platform::ver_platform_win32_nt);
    const std::uint32_t quiet = platform::sem_failcriticalerrors | platform::sem_noopenfileerrorbox;
    sys().set_error_mode(quiet);
    EXPECT_EQ(sys().set_error_mode(0) & quiet, quiet);  // answers the mode it replaces
}

}  // namespace
}  // namespace contract
