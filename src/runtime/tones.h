// Signal tones of the message windows and the message-processing wait. On the Windows NT family
// a tone is the platform's beep; on the older family the program drives the PC speaker through the
// ports of the interval timer (0x42, 0x43) and the system control port (0x61).
#pragma once

#include <cstdint>

namespace mk {

// Byte access to the speaker's I/O ports. Modern systems grant no program such access, so the
// default is a latch that only remembers what was written; tests install one that records.
class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual std::uint8_t in(std::uint16_t port) = 0;
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
};

PortIo& port_io();
// nullptr puts back a fresh default latch.
void set_port_io(PortIo* io);

inline constexpr std::uint32_t pit_clock_hz = 1193181;

// Returns after at least ms milliseconds of the platform's tick counter and processes pending
// window messages at least once, also for 0 (and for a negative ms, which does not wait).
void wait_ms(std::int32_t ms);

std::uint8_t port_in(std::uint16_t port);
// Writes the low 8 bits of value.
void port_out(std::uint16_t port, std::uint32_t value);
// Programs timer channel 2 for the frequency and switches the speaker on; frequencies of 18 Hz
// and below do nothing, since their divisor would not fit 16 bits.
void speaker_on(std::uint16_t frequency);
// Off the NT family: speaker gate and data bits off. On the NT family: nothing.
void speaker_off();
// NT family: the beep service, which returns when the tone has ended. Otherwise: speaker_on and a
// wait of the duration, leaving the speaker sounding.
void play_tone(std::uint16_t frequency, std::uint16_t duration_ms);
// play_tone when the user's master record enables tones.
void tone_if_enabled(std::uint16_t frequency, std::uint16_t duration_ms);
// short_form: one tone of 300 Hz, 100 ms; otherwise 100, 200 ... 500 Hz of 300 ms each. The
// speaker is switched off afterwards in both cases, whether tones are enabled or not.
void signal_tones(bool short_form);

}  // namespace mk
