#include "platform/host.h"

#include <unistd.h>

#include "base/cp1252.h"
#include "tests/platform/temp_drives.h"

namespace platform::testing {
namespace {

TEST(HostPath, HostPathsBecomePathsOnDriveZ) {
    struct Case {
        const char* host;
        const char* expected;  // "" when refused
    };
    const Case cases[] = {
        {"/tmp/a b/x", "Z:\\tmp\\a b\\x"},
        {"/", "Z:\\"},
        {"/tmp/Größe.pdf", "Z:\\tmp\\Gr\xF6\xDF" "e.pdf"},
        {"/tmp/日本", ""},
        {"/tmp/a\\b", ""},
        {"/tmp/bad\xff", ""},
    };
    for (const auto& c : cases) {
        std::string out = "junk";
        bool ok = host_path(c.host, out);
        EXPECT_EQ(ok, c.expected[0] != 0) << c.host;
        EXPECT_EQ(ok ? out : std::string(), c.expected) << c.host;
    }
}

TEST(HostPath, RelativeHostPathsStartAtTheWorkingFolder) {
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    std::string cwd_z;
    ASSERT_TRUE(host_path(buf, cwd_z));
    std::string out;
    ASSERT_TRUE(host_path("sub/file.dat", out));
    EXPECT_EQ(out, (cwd_z == "Z:\\" ? "Z:" : cwd_z) + "\\sub\\file.dat");
}

class HostSystem : public TempDrives {};

TEST_F(HostSystem, SeesTheHostFileSystemAsDriveZ) {
    auto sys = make_host_system();
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    std::string expected_cwd, cwd;
    ASSERT_TRUE(host_path(buf, expected_cwd));
    ASSERT_EQ(sys->get_current_directory(cwd), code::ok);
    EXPECT_EQ(cwd, expected_cwd);

    std::string folder;
    ASSERT_TRUE(host_path(c_, folder));
    ASSERT_EQ(put(*sys, folder + base::utf8_literal("\\Größe.dat"), "via Z"), code::ok);
    EXPECT_EQ(host_read(c_ + "/Größe.dat"), "via Z");
    host_write(c_ + "/HOST.TXT", "from host");
    EXPECT_EQ(get(*sys, folder + "\\host.txt"), "from host");
}

}  // namespace
}  // namespace platform::testing
