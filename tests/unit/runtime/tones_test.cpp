// Tones and waiting against a clock, a message loop and speaker ports that the test controls.
#include "runtime/tones.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/io_codes.h"
#include "platform/platform.h"
#include "runtime/shared_state.h"
#include "ui/backend.h"
#include "ui/form.h"

namespace mk {
namespace {

// Only time and sound are real here; every file operation fails.
class ClockPlatform final : public Platform {
 public:
  // The tick value that tick_count returns. sleep_ms and each LoopBackend round advance it, so
  // waits finish without real time passing.
  std::uint32_t now = 0;
  // The answer of is_nt_family. Tests set it to choose the beep path over the port path.
  bool nt = false;
  // Each beep call as a pair of frequency and duration in ms, in call order.
  std::vector<std::pair<unsigned, unsigned>> beeps;

  // Every file operation fails with an io code, so any file access by the tested code shows up as
  // an error instead of touching the disk.
  int open_file(const std::string&, OpenMode, FileHandle&) override { return io::file_not_found; }
  int read(FileHandle, void*, std::size_t, std::size_t&) override { return io::invalid_handle; }
  int write(FileHandle, const void*, std::size_t, std::size_t&) override {
    return io::invalid_handle;
  }
  int seek(FileHandle, std::uint64_t) override { return io::invalid_handle; }
  int file_size(FileHandle, std::uint64_t&) override { return io::invalid_handle; }
  int close_file(FileHandle) override { return io::invalid_handle; }
  int flush_file(FileHandle) override { return io::invalid_handle; }
  int delete_file(const std::string&) override { return io::file_not_found; }
  int rename_file(const std::string&, const std::string&) override { return io::file_not_found; }
  int make_folder(const std::string&) override { return io::path_not_found; }
  int remove_folder(const std::string&) override { return io::path_not_found; }
  int attributes(const std::string&, std::uint32_t&) override { return io::file_not_found; }
  int open_own_file(const std::string&, OpenMode, FileHandle&) override {
    return io::file_not_found;
  }
  int open_temp_file(const std::string&, OpenMode, FileHandle&) override {
    return io::path_not_found;
  }
  int set_read_only(const std::string&, bool) override { return io::file_not_found; }
  // Reports success with "not the same file" rather than an error code.
  int same_file(const std::string&, const std::string&, bool& out) override {
    out = false;
    return io::ok;
  }
  int find_first(const std::string&, SearchHandle&, DirEntry&) override {
    return io::file_not_found;
  }
  int find_next(SearchHandle, DirEntry&) override { return io::no_more_files; }
  void find_close(SearchHandle) override {}
  std::string current_directory() override { return "C:\\"; }
  int set_current_directory(const std::string&) override { return io::path_not_found; }
  std::int64_t free_bytes(int) override { return -1; }
  void silence_error_boxes() override {}
  MutexResult create_mutex(const std::string&) override { return {}; }
  void close_mutex(MutexHandle) override {}
  std::uint32_t tick_count() override { return now; }
  // Sleeping adds the milliseconds to now at once.
  void sleep_ms(unsigned ms) override { now += ms; }
  bool is_nt_family() override { return nt; }
  void beep(unsigned frequency, unsigned duration_ms) override {
    beeps.emplace_back(frequency, duration_ms);
  }
  std::string date_time_text(FileTime) override { return {}; }
  FileTime system_time() override { return 0; }
  std::string system_version() override { return {}; }
  // exit_process must not return, so it throws. A test that reaches it then fails with this
  // logic_error instead of ending the test process.
  [[noreturn]] void exit_process(int) override { throw std::logic_error("exit_process"); }
};

// A message loop whose every round lets `step` milliseconds pass.
class LoopBackend final : public ui::Backend {
 public:
  // Holds the clock by reference. The fixture declares clock before loop, so the clock outlives
  // the loop.
  explicit LoopBackend(ClockPlatform& clock) : clock_(clock) {}
  int rounds = 0;
  std::uint32_t step = 7;

  // Each round counts itself and moves the shared clock on by step, which is how a polling wait
  // advances. A 300 ms wait with step 7 needs 43 rounds (301 ms), since 42 rounds reach only 294
  // ms.
  void process_messages() override {
    ++rounds;
    clock_.now += step;
  }
  void form_created(ui::Form&) override {}
  void form_presented(ui::Form&) override {}
  void run_modal(ui::Form&) override {}
  void form_destroyed(ui::Form&) override {}
  void form_changed(ui::Form&, ui::Change) override {}
  void control_changed(ui::Control&, ui::Change) override {}
  void timer_changed(ui::Timer&) override {}
  void message_box(const std::string&, const std::string&) override {}
  void set_cursor(ui::Cursor) override {}
  ui::Rect work_area() override { return {}; }

 private:
  ClockPlatform& clock_;
};

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  // Defaulted equality lets EXPECT_EQ compare whole vectors of writes.
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

// gtest calls this to print a PortWrite in a failure message. int{} makes the byte print as a
// number, not as a character.
void PrintTo(const PortWrite& w, std::ostream* os) {
  *os << std::hex << "(0x" << w.port << ", 0x" << int{w.value} << ")";
}

// Ports that remember their value and record every write, as the speaker hardware would see it.
class RecordingPorts final : public PortIo {
 public:
  // Tests preset this to see which bits the code keeps when it reads and rewrites port 0x61.
  std::uint8_t control = 0;  // port 0x61
  std::vector<PortWrite> writes;

  // Any other port reads as 0.
  std::uint8_t in(std::uint16_t port) override { return port == 0x61 ? control : 0; }
  void out(std::uint16_t port, std::uint8_t value) override {
    writes.push_back({port, value});
    // Writing 0x61 updates the latch, so a later read-modify-write sees the new value.
    if (port == 0x61) control = value;
  }
  // Takes each pair of consecutive writes to 0x42 as low byte, then high byte. The ++i consumes
  // the pair whole, so a third write cannot pair with the second. For example, 0x4F followed by
  // 0xF5 gives 0xF54F = 62799.
  std::vector<std::uint16_t> divisors() const {
    std::vector<std::uint16_t> result;
    for (std::size_t i = 0; i + 1 < writes.size(); ++i)
      if (writes[i].port == 0x42 && writes[i + 1].port == 0x42) {
        result.push_back(static_cast<std::uint16_t>(writes[i].value | writes[i + 1].value << 8));
        ++i;
      }
    return result;
  }
  // Counts writes of 0xB6 to port 0x43, that is, how often the control word was sent ahead of a
  // divisor.
  int control_words() const {
    int n = 0;
    for (const auto& w : writes) n += w.port == 0x43 && w.value == 0xB6;
    return n;
  }
};

class TonesTest : public ::testing::Test {
 protected:
  // Resets shared state first, so tones start disabled (the disabled-tones test never enables
  // them). Then it installs the fake platform, a clean application using this loop, and the
  // recording ports.
  void SetUp() override {
    reset_shared_state();
    set_platform(&clock);
    ui::application().reset();
    ui::application().set_backend(&loop);
    set_port_io(&ports);
  }
  // Undoes SetUp in reverse order, so no global pointer still names the fixture's members once
  // they are destroyed.
  void TearDown() override {
    set_port_io(nullptr);
    ui::application().reset();
    set_platform(nullptr);
    reset_shared_state();
  }

  // Must stay declared before loop: members are built in declaration order, and loop binds a
  // reference to clock.
  ClockPlatform clock;
  LoopBackend loop{clock};
  RecordingPorts ports;
};

TEST_F(TonesTest, SpeakerOnProgramsTheDivisorOfTheFrequency) {
  struct Case {
    std::uint16_t frequency;
    std::vector<PortWrite> writes;
  };
  // 1193181 / 300 = 3977.27, truncated to 3977 = 0x0F89, so the low byte 0x89 goes out before the
  // high byte 0x0F. 18 Hz would need 66287, which does not fit in 16 bits, so nothing is written.
  // 0 Hz likewise writes nothing.
  const std::vector<Case> cases = {
      // 1193181 div 19 = 62799 = 0xF54F, the largest divisor ever programmed.
      {19, {{0x61, 0x03}, {0x43, 0xB6}, {0x42, 0x4F}, {0x42, 0xF5}}},
      {300, {{0x61, 0x03}, {0x43, 0xB6}, {0x42, 3977 & 0xFF}, {0x42, 3977 >> 8}}},
      {18, {}},
      {0, {}},
  };
  for (const Case& c : cases) {
    // Assigns instead of replacing the object, so the pointer given to set_port_io still names
    // ports while writes and control start empty.
    ports = RecordingPorts{};
    speaker_on(c.frequency);
    EXPECT_EQ(ports.writes, c.writes) << c.frequency << " Hz";
  }
}

TEST_F(TonesTest, ASoundingSpeakerOnlyChangesItsFrequency) {
  ports.control = 0x30;  // other bits of the system control port are kept
  speaker_on(300);
  speaker_on(400);
  // A second speaker_on while the speaker sounds sends only a new divisor. 400 Hz gives 1193181 /
  // 400 = 2982, with no second control word.
  EXPECT_EQ(ports.control_words(), 1);
  EXPECT_EQ(ports.divisors(), (std::vector<std::uint16_t>{3977, 2982}));
  // 0x30 | 0x03: only the two low bits are added.
  EXPECT_EQ(ports.control, 0x33);

  speaker_off();
  EXPECT_EQ(ports.control, 0x30);
  speaker_on(300);
  EXPECT_EQ(ports.control_words(), 2) << "after speaker_off the timer is programmed again";
}

TEST_F(TonesTest, RisingSignalOnThePortPathIsOneSoundOfFiveSteps) {
  shared().master_record.set_tones_on(1);
  signal_tones(false);
  // These are the divisors of 100, 200, 300, 400 and 500 Hz (from 1193181 / 100 = 11931 up to
  // 1193181 / 500 = 2386). The control word goes out once because the speaker stays on between the
  // steps.
  EXPECT_EQ(ports.divisors(), (std::vector<std::uint16_t>{11931, 5965, 3977, 2982, 2386}));
  EXPECT_EQ(ports.control_words(), 1);
  EXPECT_EQ(ports.control & 0x03, 0) << "the signal leaves the speaker off";
  EXPECT_GE(clock.now, 1500u) << "each of the five tones lasts 300 ms";
  // Each tone overshoots by less than one loop step, so the five tones end before 1500 + 5 × 7 ms.
  EXPECT_LT(clock.now, 1500u + 5 * loop.step);
  EXPECT_TRUE(clock.beeps.empty());
}

TEST_F(TonesTest, ShortSignalOnTheNtFamilyIsOneBeepWithoutPorts) {
  clock.nt = true;
  shared().master_record.set_tones_on(1);
  // On the NT path the short signal is one beep of 300 Hz for 100 ms. The rising signal then adds
  // five beeps, the last one 500 Hz for 300 ms, and no port is touched.
  signal_tones(true);
  EXPECT_EQ(clock.beeps, (std::vector<std::pair<unsigned, unsigned>>{{300, 100}}));
  signal_tones(false);
  EXPECT_EQ(clock.beeps.size(), 6u);
  EXPECT_EQ(clock.beeps.back(), (std::pair<unsigned, unsigned>{500, 300}));
  EXPECT_TRUE(ports.writes.empty());
}

TEST_F(TonesTest, DisabledTonesPlayNothingButStillSwitchTheSpeakerOff) {
  ports.control = 0x03;  // left sounding by someone
  // Tones are never enabled here, so neither signal plays anything, yet the speaker bits of the
  // preset 0x03 are cleared.
  signal_tones(false);
  signal_tones(true);
  EXPECT_TRUE(ports.divisors().empty());
  EXPECT_EQ(ports.control, 0x00);
  EXPECT_EQ(loop.rounds, 0) << "nothing waited";

  // On the NT path a disabled signal neither beeps nor writes a port, not even to switch the
  // speaker off.
  clock.nt = true;
  ports.writes.clear();
  signal_tones(false);
  EXPECT_TRUE(clock.beeps.empty());
  EXPECT_TRUE(ports.writes.empty());
}

TEST_F(TonesTest, WaitProcessesMessagesAtLeastOnce) {
  for (std::int32_t ms : {0, -5}) {
    loop.rounds = 0;
    // Zero and negative durations still run exactly one message round.
    wait_ms(ms);
    EXPECT_EQ(loop.rounds, 1) << ms;
  }
}

TEST_F(TonesTest, WaitSpansTheWrapAroundOfTheTickCounter) {
  for (std::uint32_t start : {0xFFFFFF00u, 0xFFFFFFFFu, 0u}) {
    clock.now = start;
    wait_ms(1000);
    // Unsigned subtraction modulo 2^32 gives the elapsed time across the wrap. From 0xFFFFFFFF,
    // 1001 ms later the clock reads 0x3E8, and 0x3E8 − 0xFFFFFFFF = 1001.
    const std::uint32_t waited = clock.now - start;
    EXPECT_GE(waited, 1000u) << std::hex << start;
    EXPECT_LT(waited, 1000u + loop.step) << std::hex << start;
  }
}

TEST_F(TonesTest, PortOutWritesTheLowByte) {
  // Only the low byte of 0x1234 reaches the port.
  port_out(0x42, 0x1234);
  EXPECT_EQ(ports.writes, (std::vector<PortWrite>{{0x42, 0x34}}));
  // Without a PortIo the default latch answers, and of 0x103 it keeps 0x03.
  set_port_io(nullptr);
  port_out(0x61, 0x103);
  EXPECT_EQ(port_in(0x61), 0x03) << "the default latch keeps what was written";
}

}  // namespace
}  // namespace mk
