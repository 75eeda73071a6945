#include "files/file_swap.h"

#include <algorithm>

#include "files/typed_file.h"
#include "platform/io_codes.h"
#include "platform/platform.h"

namespace mk {
namespace {

// A scanner may hold a file that was just written or renamed: the rename is patient.
int renamed(const std::string& from, const std::string& to) { return rename_patiently(from, to); }

bool removed(const std::string& path) {
  const int code = erase_own_file(path);
  return code == io::ok || code == io::file_not_found;
}

// A kept name that an earlier run could not remove would refuse the rename that moves a live
// file aside: it is a work file of the program's own, and goes first.
void remove_stale(const std::string& path) {
  if (file_exists(path)) static_cast<void>(erase_own_file(path));
}

bool may_skip(WhenStuck when, int code) {
  return when == WhenStuck::skip ||
         (when == WhenStuck::skip_if_in_use && code == io::sharing_violation);
}

int write_commit_record(const std::string& path, Bytes record) {
  TypedFile file;
  if (const int code = file.create(path, 1); code != io::ok) return code;
  const Transfer written = file.write_some(record);
  int code = written.code;
  if (code == io::ok && written.bytes < record.size()) code = io::disk_write_error;
  // The record decides which files win after a stop: it must be whole first.
  if (code == io::ok) code = file.flush();
  const int closed = file.close();
  return code != io::ok ? code : closed;
}

// Where one file of the plan stands.
struct Step {
  bool aside = false;    // the live file lies under its kept name
  bool placed = false;   // the staged file lies under the live name
  bool skipped = false;
};

// One run through a plan: a swap, or the completion of an interrupted one (resuming).
class Swap {
 public:
  Swap(const SwapPlan& plan, bool resuming)
      : plan_(plan), steps_(plan.files.size()), resuming_(resuming) {}

  // Puts every file in place; the code that stopped it, with failed_ naming the file.
  int run() {
    const std::size_t count = plan_.files.size();
    if (plan_.last_leaves_first && count > 0 && !(resuming_ && done_before(count - 1)))
      if (const int code = put_aside(count - 1); code != io::ok) {
        failed_ = count - 1;
        return code;
      }
    for (std::size_t i = 0; i < count; ++i) {
      if (steps_[i].skipped) continue;
      if (resuming_ && done_before(i)) {
        // Put in place before the stop, or never staged: only a kept file tells the first case
        // for sure, and only then is there an old version to go back to.
        const bool undoable = file_exists(plan_.files[i].kept);
        steps_[i] = {undoable, undoable, false};
        continue;
      }
      const int code = place(i);
      if (code == io::ok) continue;
      if (!may_skip(plan_.files[i].when_stuck, code) || !skip_group(i, code)) {
        failed_ = i;
        return code;
      }
    }
    return io::ok;
  }

  // Undoes every step, newest first, a guarding last file's live version last of all; false when
  // a rename fails.
  bool take_back() {
    for (std::size_t i = steps_.size(); i-- > 0;)
      if (!guards(i) && !take_back(i)) return false;
    return steps_.empty() || !guards(steps_.size() - 1) || take_back(steps_.size() - 1);
  }

  // After a success: the kept files and the staged files of skipped files go.
  void remove_work_files() const {
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      if (steps_[i].aside) static_cast<void>(erase_own_file(plan_.files[i].kept));
      if (steps_[i].skipped) static_cast<void>(erase_own_file(plan_.files[i].staged));
    }
  }

  std::size_t failed() const { return failed_; }
  const std::vector<std::size_t>& skipped() const { return skipped_; }
  const std::vector<int>& skip_codes() const { return skip_codes_; }

 private:
  // Resuming: the staged file is gone, so the interrupted swap put it in place already.
  bool done_before(std::size_t i) const { return !file_exists(plan_.files[i].staged); }

  bool guards(std::size_t i) const {
    return plan_.last_leaves_first && i + 1 == plan_.files.size();
  }

  // A live file that is not there is no failure: the new file is simply added. (Resuming, the
  // interrupted swap may have moved it aside already.)
  int put_aside(std::size_t i) {
    const SwapFile& f = plan_.files[i];
    // Resuming, a kept file may be the live one that the interrupted swap moved aside.
    if (!resuming_) remove_stale(f.kept);
    const int code = renamed(f.live, f.kept);
    steps_[i].aside =
        code == io::ok || (resuming_ && code == io::file_not_found && file_exists(f.kept));
    return code == io::file_not_found ? io::ok : code;
  }

  int place(std::size_t i) {
    if (!guards(i))
      if (const int code = put_aside(i); code != io::ok) return code;
    const int code = renamed(plan_.files[i].staged, plan_.files[i].live);
    if (code == io::ok) steps_[i].placed = true;
    return code;
  }

  bool take_back(std::size_t i) {
    Step& s = steps_[i];
    const SwapFile& f = plan_.files[i];
    if (s.placed) {
      if (renamed(f.live, f.staged) != io::ok) return false;
      s.placed = false;
    }
    if (s.aside) {
      if (renamed(f.kept, f.live) != io::ok) return false;
      s.aside = false;
    }
    return true;
  }

  // File i is stuck: it and its group keep their live versions. False when going back fails.
  bool skip_group(std::size_t i, int code) {
    const int group = plan_.files[i].group;
    for (std::size_t j = 0; j < steps_.size(); ++j) {
      const bool member = j == i || (group != 0 && plan_.files[j].group == group);
      if (!member || steps_[j].skipped) continue;
      if (!take_back(j)) return false;
      steps_[j].skipped = true;
      skipped_.push_back(j);
      skip_codes_.push_back(j == i ? code : io::ok);
    }
    return true;
  }

  const SwapPlan& plan_;
  std::vector<Step> steps_;
  bool resuming_;
  std::size_t failed_ = no_file;
  std::vector<std::size_t> skipped_;
  std::vector<int> skip_codes_;
};

}  // namespace

bool SwapOutcome::placed(std::size_t file) const {
  return ok() && std::find(skipped.begin(), skipped.end(), file) == skipped.end();
}

SwapOutcome swap_files(const SwapPlan& plan, const std::string& record_path, Bytes record) {
  SwapOutcome out;
  if (const int code = write_commit_record(record_path, record); code != io::ok) {
    static_cast<void>(erase_own_file(record_path));
    out.code = code;
    return out;
  }
  Swap swap(plan, false);
  out.code = swap.run();
  out.skipped = swap.skipped();
  out.skip_codes = swap.skip_codes();
  if (out.ok()) {
    // From here the new files count, whatever becomes of the work files.
    static_cast<void>(erase_own_file(record_path));
    swap.remove_work_files();
    return out;
  }
  out.failed = swap.failed();
  // A commit record that cannot be removed still stands for the new files: they must stay for
  // the next start, which completes the swap from it, as after a take-back that failed.
  out.taken_back = swap.take_back() && removed(record_path);
  return out;
}

int roll_forward(const SwapPlan& plan) {
  Swap swap(plan, true);
  return swap.run();
}

std::optional<std::vector<std::uint8_t>> read_commit_record(const std::string& path,
                                                            std::size_t size) {
  TypedFile file;
  std::vector<std::uint8_t> record(size);
  const auto read_whole = [&] {
    const Transfer got = file.read_some(record);
    return got.code == io::ok && got.bytes == size;
  };
  const bool whole = file.open(path, 1) == io::ok &&
                     file.size().records == static_cast<std::int64_t>(size) && read_whole();
  file.close_silently();
  if (!whole) return std::nullopt;
  return record;
}

}  // namespace mk
