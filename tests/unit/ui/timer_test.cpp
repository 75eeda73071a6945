// Virtual time: timers of shown windows fire in order of due time, before the user acts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui_fixture.h"

namespace mk::ui::test {
namespace {

class Timers : public UiTest {};

// With the clock starting at 1000, each timer fires once at 1000 plus its interval, equal due
// times in the order they were created (t10 before t10b), and t30 closes the window before the
// script's close line is taken.
TEST_F(Timers, FireInOrderOfDueTimeBeforeScriptLines) {
  use_script("Tumsetzroutfrm close\n", {.start_tick = 1000});
  Form f("Tumsetzroutfrm");
  std::vector<std::unique_ptr<Timer>> timers;
  std::vector<std::string> fired;
  const std::pair<const char*, int> specs[] = {{"t30", 30}, {"t10", 10}, {"t20", 20}, {"t10b", 10}};
  for (const auto& [name, interval] : specs) {
    // Each Timer lives on the heap behind its unique_ptr, so t stays valid as the vector grows.
    Timer* t = timers.emplace_back(std::make_unique<Timer>(f, name)).get();
    t->interval = interval;
    t->set_enabled(true);
    t->on_timer = [&, t] {
      // Disabling itself first makes every timer fire exactly once.
      t->set_enabled(false);
      fired.push_back(t->name() + "@" + std::to_string(backend().tick_count()));
      if (t->name() == "t30") f.close();
    };
  }

  f.show_modal();

  // t10 and t10b are both due at 1010; the one created first fires first.
  EXPECT_EQ(fired, (std::vector<std::string>{"t10@1010", "t10b@1010", "t20@1020", "t30@1030"}));
  EXPECT_TRUE(events("action").empty());  // the window never waited for the user
}

// Each process_messages call advances the clock by one millisecond and fires due timers, but
// Timer1, still enabled and due again, is not fired while its own handler runs.
TEST_F(Timers, ProcessMessagesLetsAMillisecondPassAndATimerNeverReentersItself) {
  use_script("");
  Form f("Tdatensicherfrm");
  Timer run(f, "Timer1");
  Timer other(f, "Timer2");
  run.interval = 10;
  other.interval = 7;
  run.set_enabled(true);
  other.set_enabled(true);
  int runs = 0;
  std::vector<std::uint32_t> other_ticks;
  other.on_timer = [&] { other_ticks.push_back(backend().tick_count()); };
  run.on_timer = [&] {  // stays enabled while it works, like a wait in the middle of a run
    ++runs;
    // The wait inside the handler runs from tick 10, when Timer1 first fires, until tick 35.
    const std::uint32_t start = backend().tick_count();
    while (backend().tick_count() - start < 25) application().process_messages();
    // Closing at tick 35 ends the run after this one pass.
    f.close();
  };

  f.show_modal();

  EXPECT_EQ(runs, 1);
  // Timer2 fires at 7 before the wait, then at 14, 21, 28 and 35 from process_messages inside
  // Timer1's handler.
  EXPECT_EQ(other_ticks, (std::vector<std::uint32_t>{7, 14, 21, 28, 35}));
}

TEST_F(Timers, TickCounterWrapsAt32Bits) {
  // Starting two ticks below the 32-bit limit, three process_messages calls pass through the wrap:
  // 0xFFFFFFFF, 0, 1.
  use_script("", {.start_tick = 0xFFFFFFFEu});
  for (int i = 0; i < 3; ++i) application().process_messages();
  EXPECT_EQ(backend().tick_count(), 1u);
}

// Outer's timer is due at 1000 while the info window opened in outer's activation is waiting; it
// fires before the info window takes its script line.
TEST_F(Timers, ATimerOfALowerWindowFiresBeforeTheUpperOneTakesALine) {
  use_script("Tinfofrm click button_ok\n");
  Form outer("Touter");
  Timer timer(outer, "Timer1");
  timer.interval = 1000;
  timer.set_enabled(true);
  bool ticked = false;
  timer.on_timer = [&] {
    timer.set_enabled(false);
    ticked = true;
  };
  bool ticked_before_click = false;
  bool opened = false;
  outer.on_activate = [&] {
    // std::exchange returns the old value, so only the first activation opens the info window.
    if (std::exchange(opened, true)) return;  // active again after the info window
    InfoForm info;
    info.ok.on_click = [&] { ticked_before_click = ticked; };
    info.show_modal();
    // Closing outer after the info run ends the test's only outer run.
    outer.close();
  };
  outer.show_modal();
  EXPECT_TRUE(ticked_before_click);
}

// The timer never disables itself, so the run would never wait for the script; it ends with a
// ScriptError instead.
TEST_F(Timers, TimersThatNeverStopEndTheRunInsteadOfLoopingForever) {
  use_script("");
  Form f("Tform");
  Timer timer(f, "Timer1");
  timer.set_enabled(true);
  int ticks = 0;
  timer.on_timer = [&] { ++ticks; };
  EXPECT_THROW(f.show_modal(), script::ScriptError);
  // The timer has fired 3600 times when the run ends.
  EXPECT_EQ(ticks, 3600);
}

// An empty type thrown from a timer to end the window.
struct TimerThrew {};

TEST_F(Timers, AWindowEndedByAnExceptionLeavesNoTimerBehind) {
  use_script("");
  {
    Form f("Tendebildfrm");
    Timer timer(f, "Timer1");
    Timer second(f, "Timer2");
    timer.interval = 2000;
    second.interval = 3000;
    timer.set_enabled(true);
    second.set_enabled(true);
    // Timer1 is due at 2000, before Timer2 at 3000, so the throw leaves Timer2 armed unless the
    // window's end disarms it.
    timer.on_timer = [] { throw TimerThrew{}; };
    EXPECT_THROW(f.show_modal(), TimerThrew);
  }
  InfoForm info;  // would fire the destroyed window's Timer2 if it were still armed
  // The used-up script's Enter ends the info window with ok, with no stray timer firing.
  EXPECT_EQ(info.show_modal(), ModalResult::ok);
}

}  // namespace
}  // namespace mk::ui::test
