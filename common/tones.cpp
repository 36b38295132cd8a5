#include "common/tones.h"

namespace common {

namespace {

class NoPorts final : public TonePorts {
public:
    std::uint8_t read_byte(std::uint16_t) override { return 0; }
    void write_byte(std::uint16_t, std::uint8_t) override {}
};

constexpr std::uint32_t timer_clock_hz = 1193181;
constexpr std::uint8_t speaker_bits = 0x03;  // timer 2 gate and speaker data
constexpr std::uint8_t channel2_square_wave = 0xB6;

bool nt_family(platform::System& system) { return system.platform_id() == platform::ver_platform_win32_nt; }

}  // namespace

TonePorts& no_tone_ports() {
    static NoPorts ports;  // stateless
    return ports;
}

void speaker_tone_on(TonePorts& ports, std::uint16_t frequency) {
    if (frequency <= 18) return;  // the divisor would not fit 16 bits
    const auto divisor = static_cast<std::uint16_t>(timer_clock_hz / frequency);
    const std::uint8_t gate = ports.read_byte(port_speaker_gate);
    if ((gate & speaker_bits) == 0) {
        ports.write_byte(port_speaker_gate, static_cast<std::uint8_t>(gate | speaker_bits));
        ports.write_byte(port_timer_control, channel2_square_wave);
    }
    ports.write_byte(port_timer_channel2, static_cast<std::uint8_t>(divisor & 0xFF));
    ports.write_byte(port_timer_channel2, static_cast<std::uint8_t>(divisor >> 8));
}

void speaker_off(platform::System& system, TonePorts& ports) {
    if (nt_family(system)) return;
    const std::uint8_t gate = ports.read_byte(port_speaker_gate);
    ports.write_byte(port_speaker_gate, static_cast<std::uint8_t>(gate & ~speaker_bits));
}

void play_tone(platform::System& system, TonePorts& ports, const WaitMs& wait, std::int32_t frequency,
               std::int32_t duration_ms) {
    if (nt_family(system)) {
        // A negative duration would read as almost 50 days of tone.
        system.beep(static_cast<std::uint32_t>(frequency < 0 ? 0 : frequency),
                    static_cast<std::uint32_t>(duration_ms < 0 ? 0 : duration_ms));
        return;
    }
    speaker_tone_on(ports, static_cast<std::uint16_t>(frequency));
    if (wait) wait(duration_ms);
}

void play_tone_if_enabled(const RunState& state, platform::System& system, TonePorts& ports,
                          const WaitMs& wait, std::int32_t frequency, std::int32_t duration_ms,
                          std::uint8_t force) {
    if (state.master_record.signal_tones() == 0 && force == 0) return;
    play_tone(system, ports, wait, frequency, duration_ms);
}

void signal_sound(const RunState& state, platform::System& system, TonePorts& ports, const WaitMs& wait,
                  bool brief) {
    if (brief) {
        play_tone_if_enabled(state, system, ports, wait, 300, 100, 0);
    } else {
        for (std::int32_t f : {100, 200, 300, 400, 500}) play_tone_if_enabled(state, system, ports, wait, f, 300, 0);
    }
    speaker_off(system, ports);
}

void signal_sound(const RunState& state, platform::System& system, const WaitMs& wait, bool brief) {
    signal_sound(state, system, no_tone_ports(), wait, brief);
}

}  // namespace common
