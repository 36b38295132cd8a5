#include "common/tones.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/posix_system.h"

namespace {

using Beeps = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// One port access: 'r' or 'w', the port, the value read or written.
struct PortOp {
    char kind;
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const PortOp&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PortOp& op) {
    return os << op.kind << " 0x" << std::hex << op.port << " 0x" << int(op.value) << std::dec;
}

class FakePorts : public common::TonePorts {
public:
    explicit FakePorts(std::uint8_t gate) : gate_(gate) {}
    std::uint8_t read_byte(std::uint16_t port) override {
        const std::uint8_t v = port == common::port_speaker_gate ? gate_ : 0;
        ops.push_back({'r', port, v});
        return v;
    }
    void write_byte(std::uint16_t port, std::uint8_t value) override {
        if (port == common::port_speaker_gate) gate_ = value;
        ops.push_back({'w', port, value});
    }
    std::vector<PortOp> ops;

private:
    std::uint8_t gate_;
};

// A machine of the older Windows family: no system tone, the speaker instead.
class OlderWindows : public platform::posix::PosixSystem {
public:
    using PosixSystem::PosixSystem;
    std::uint32_t platform_id() override { return 1; }
};

class Tones : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/korvelt-tones-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        platform::posix::PosixConfig cfg;
        cfg.drives['C'] = root_;
        nt_ = std::make_unique<platform::posix::PosixSystem>(cfg);
        older_ = std::make_unique<OlderWindows>(cfg);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    common::WaitMs recorder() {
        return [this](std::int32_t ms) { waits.push_back(ms); };
    }

    std::string root_;
    std::unique_ptr<platform::posix::PosixSystem> nt_;
    std::unique_ptr<OlderWindows> older_;
    std::vector<std::int32_t> waits;
    common::RunState state;
};

TEST_F(Tones, NtFamilyUsesTheSystemToneAndLeavesThePortsAlone) {
    ASSERT_EQ(nt_->platform_id(), platform::ver_platform_win32_nt);
    FakePorts ports(0);
    common::play_tone(*nt_, ports, recorder(), 440, 250);
    common::speaker_off(*nt_, ports);
    EXPECT_EQ(nt_->beeps(), (Beeps{{440, 250}}));
    EXPECT_TRUE(ports.ops.empty());
    EXPECT_TRUE(waits.empty());  // the tone call itself lasts the duration
}

struct SpeakerCase {
    const char* name;
    std::int32_t frequency;
    std::uint8_t gate;
    std::vector<PortOp> expected;
};

TEST_F(Tones, SpeakerPathProgramsTheTimerAndWaits) {
    const SpeakerCase cases[] = {
        // 1193181 div 1000 = 1193 = 0x04A9; gate closed: opened, channel 2 set up.
        {"gate closed", 1000, 0x00,
         {{'r', 0x61, 0x00}, {'w', 0x61, 0x03}, {'w', 0x43, 0xB6}, {'w', 0x42, 0xA9}, {'w', 0x42, 0x04}}},
        // Other bits of the gate port are kept.
        {"gate closed, other bits", 1000, 0x4C,
         {{'r', 0x61, 0x4C}, {'w', 0x61, 0x4F}, {'w', 0x43, 0xB6}, {'w', 0x42, 0xA9}, {'w', 0x42, 0x04}}},
        // Either bit already set: only the divisor changes.
        {"gate open", 1000, 0x01, {{'r', 0x61, 0x01}, {'w', 0x42, 0xA9}, {'w', 0x42, 0x04}}},
        {"gate half open", 1000, 0x02, {{'r', 0x61, 0x02}, {'w', 0x42, 0xA9}, {'w', 0x42, 0x04}}},
        // Lowest sounding frequency: 62799 = 0xF54F.
        {"19 Hz", 19, 0x03, {{'r', 0x61, 0x03}, {'w', 0x42, 0x4F}, {'w', 0x42, 0xF5}}},
        // 300 Hz: 3977 = 0x0F89.
        {"300 Hz", 300, 0x03, {{'r', 0x61, 0x03}, {'w', 0x42, 0x89}, {'w', 0x42, 0x0F}}},
        {"18 Hz is silent", 18, 0x00, {}},
        {"0 Hz is silent", 0, 0x00, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePorts ports(c.gate);
        waits.clear();
        common::play_tone(*older_, ports, recorder(), c.frequency, 120);
        EXPECT_EQ(ports.ops, c.expected);
        EXPECT_EQ(waits, (std::vector<std::int32_t>{120}));  // waited even when silent
    }
    EXPECT_TRUE(older_->beeps().empty());
}

TEST_F(Tones, SpeakerOffClearsBitsZeroAndOneOnly) {
    FakePorts ports(0xFF);
    common::speaker_off(*older_, ports);
    EXPECT_EQ(ports.ops, (std::vector<PortOp>{{'r', 0x61, 0xFF}, {'w', 0x61, 0xFC}}));
}

TEST_F(Tones, PlayToneIfEnabledFollowsTheSwitchOrForce) {
    struct Case {
        std::uint8_t tones_switch, force;
        Beeps expected;
    };
    const Case cases[] = {{0, 0, {}}, {1, 0, {{500, 30}}}, {0, 1, {{500, 30}}}, {0xFF, 0, {{500, 30}}}};
    for (const auto& c : cases) {
        platform::posix::PosixConfig cfg;
        cfg.drives['C'] = root_;
        platform::posix::PosixSystem sys(cfg);
        common::RunState st;
        st.master_record.set_signal_tones(c.tones_switch);
        common::play_tone_if_enabled(st, sys, common::no_tone_ports(), recorder(), 500, 30, c.force);
        EXPECT_EQ(sys.beeps(), c.expected) << "switch " << int(c.tones_switch) << " force " << int(c.force);
    }
}

TEST_F(Tones, SignalSoundBriefAndRising) {
    state.master_record.set_signal_tones(1);
    common::signal_sound(state, *nt_, recorder(), true);
    EXPECT_EQ(nt_->beeps(), (Beeps{{300, 100}}));
    common::signal_sound(state, *nt_, recorder(), false);
    EXPECT_EQ(nt_->beeps(), (Beeps{{300, 100}, {100, 300}, {200, 300}, {300, 300}, {400, 300}, {500, 300}}));
    EXPECT_TRUE(waits.empty());
}

TEST_F(Tones, SignalSoundOnTheSpeakerWaitsEachToneAndEndsSilent) {
    state.master_record.set_signal_tones(1);
    FakePorts ports(0x00);
    common::signal_sound(state, *older_, ports, recorder(), false);
    EXPECT_EQ(waits, (std::vector<std::int32_t>{300, 300, 300, 300, 300}));
    // Divisors of 100..500 Hz, low byte then high byte, in order.
    std::vector<std::uint8_t> divisor_bytes;
    for (const auto& op : ports.ops)
        if (op.kind == 'w' && op.port == 0x42) divisor_bytes.push_back(op.value);
    EXPECT_EQ(divisor_bytes,
              (std::vector<std::uint8_t>{0x9B, 0x2E, 0x4D, 0x17, 0x89, 0x0F, 0xA6, 0x0B, 0x52, 0x09}));
    ASSERT_FALSE(ports.ops.empty());
    EXPECT_EQ(ports.ops.back(), (PortOp{'w', 0x61, 0x00}));
}

TEST_F(Tones, SignalSoundIsSilentAndDoesNotWaitWhenSwitchedOff) {
    for (bool brief : {true, false}) {
        FakePorts ports(0x03);
        waits.clear();
        common::signal_sound(state, *older_, ports, recorder(), brief);
        common::signal_sound(state, *nt_, recorder(), brief);
        EXPECT_TRUE(waits.empty());
        EXPECT_TRUE(nt_->beeps().empty());
        // Only the closing speaker_off touches the ports.
        EXPECT_EQ(ports.ops, (std::vector<PortOp>{{'r', 0x61, 0x03}, {'w', 0x61, 0x00}}));
    }
}

}  // namespace
