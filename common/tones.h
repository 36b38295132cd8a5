// The signal tones of the dialogs. On the NT family the system's tone call
// plays them; elsewhere the PC speaker is driven through the interval timer
// ports and the duration is waited with the window-keeping wait. Both the
// ports and the wait come from the caller, so the routines hold no state.
#pragma once

#include <cstdint>
#include <functional>

#include "common/run_state.h"
#include "platform/system.h"

namespace common {

// Byte access to the I/O ports of the interval timer and the speaker gate.
class TonePorts {
public:
    virtual ~TonePorts() = default;
    virtual std::uint8_t read_byte(std::uint16_t port) = 0;
    virtual void write_byte(std::uint16_t port, std::uint8_t value) = 0;
};

// Ports of a machine that has none we may touch: reads 0, writes nothing.
// Where neither the tone call nor the ports exist the tones stay silent.
TonePorts& no_tone_ports();

// The wait that keeps the windows responsive (the toolkit's wait_ms).
using WaitMs = std::function<void(std::int32_t ms)>;

inline constexpr std::uint16_t port_speaker_gate = 0x61;
inline constexpr std::uint16_t port_timer_control = 0x43;
inline constexpr std::uint16_t port_timer_channel2 = 0x42;

// Starts the speaker at `frequency`; 18 Hz or less is ignored.
void speaker_tone_on(TonePorts& ports, std::uint16_t frequency);
// Stops the speaker; nothing to do on the NT family.
void speaker_off(platform::System& system, TonePorts& ports);
// NT: the system tone, returning when it has ended. Elsewhere: the speaker
// starts and the duration is waited; it sounds on until speaker_off.
void play_tone(platform::System& system, TonePorts& ports, const WaitMs& wait,
               std::int32_t frequency, std::int32_t duration_ms);
// play_tone when the master record's signal tones are on or `force` is set;
// otherwise nothing, and no wait.
void play_tone_if_enabled(const RunState& state, platform::System& system, TonePorts& ports,
                          const WaitMs& wait, std::int32_t frequency, std::int32_t duration_ms,
                          std::uint8_t force);
// The dialogs' signal: brief is one tone of 300 Hz for 100 ms, otherwise five
// rising tones of 100 to 500 Hz, 300 ms each; the speaker is off afterwards.
void signal_sound(const RunState& state, platform::System& system, TonePorts& ports,
                  const WaitMs& wait, bool brief);
// The same where the machine offers no timer ports (every NT system).
void signal_sound(const RunState& state, platform::System& system, const WaitMs& wait, bool brief);

}  // namespace common
