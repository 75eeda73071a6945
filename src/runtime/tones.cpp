#include "runtime/tones.h"

#include <array>

#include "platform/platform.h"
#include "runtime/shared_state.h"
#include "ui/form.h"

namespace mk {
namespace {

constexpr std::uint16_t pit_channel2_port = 0x42;
constexpr std::uint16_t pit_control_port = 0x43;
constexpr std::uint16_t system_control_port = 0x61;
constexpr std::uint8_t speaker_bits = 0x03;  // bit 0 timer 2 gate, bit 1 speaker data
// Channel 2, low byte then high byte, square wave (mode 3), binary counting.
constexpr std::uint8_t channel2_square_wave = 0xB6;
constexpr std::uint16_t lowest_frequency = 19;

class PortLatch : public PortIo {
 public:
  std::uint8_t in(std::uint16_t port) override { return ports_[port & 0xFF]; }
  void out(std::uint16_t port, std::uint8_t value) override { ports_[port & 0xFF] = value; }

 private:
  std::array<std::uint8_t, 256> ports_{};
};

PortLatch default_latch;
PortIo* current_port_io = &default_latch;

}  // namespace

PortIo& port_io() { return *current_port_io; }

void set_port_io(PortIo* io) {
  if (io) {
    current_port_io = io;
    return;
  }
  default_latch = PortLatch{};
  current_port_io = &default_latch;
}

void wait_ms(std::int32_t ms) {
  const std::uint32_t start = platform().tick_count();
  // The difference of two readings is right across the counter's wrap-around as long as the
  // wait is shorter than 49 days.
  auto waited = [start] { return static_cast<std::uint32_t>(platform().tick_count() - start); };
  do {
    ui::application().process_messages();
  } while (static_cast<std::int64_t>(waited()) < ms);
}

std::uint8_t port_in(std::uint16_t port) { return port_io().in(port); }

void port_out(std::uint16_t port, std::uint32_t value) {
  port_io().out(port, static_cast<std::uint8_t>(value & 0xFF));
}

void speaker_on(std::uint16_t frequency) {
  if (frequency < lowest_frequency) return;
  const auto divisor = static_cast<std::uint16_t>(pit_clock_hz / frequency);
  const std::uint8_t control = port_in(system_control_port);
  if ((control & speaker_bits) == 0) {
    port_out(system_control_port, control | speaker_bits);
    port_out(pit_control_port, channel2_square_wave);
  }
  port_out(pit_channel2_port, divisor & 0xFF);
  port_out(pit_channel2_port, divisor >> 8);
}

void speaker_off() {
  if (platform().is_nt_family()) return;
  port_out(system_control_port, port_in(system_control_port) & ~std::uint32_t{speaker_bits});
}

void play_tone(std::uint16_t frequency, std::uint16_t duration_ms) {
  if (platform().is_nt_family()) {
    platform().beep(frequency, duration_ms);
    return;
  }
  speaker_on(frequency);
  wait_ms(duration_ms);
}

void tone_if_enabled(std::uint16_t frequency, std::uint16_t duration_ms) {
  if (shared().master_record.tones_on() != 0) play_tone(frequency, duration_ms);
}

void signal_tones(bool short_form) {
  if (short_form) {
    tone_if_enabled(300, 100);
  } else {
    for (std::uint16_t i = 1; i <= 5; ++i) tone_if_enabled(static_cast<std::uint16_t>(i * 100), 300);
  }
  speaker_off();
}

}  // namespace mk
