/*
 * Test doubles for the command layer, each guarding its own state with its own mutex so code under
 * test may call it from any thread. Answers hands out Responder objects that record every resolve
 * or reject under a tag, along with the task number and thread it came from, and lets a test block
 * until a tag's answer arrives. RecordingEvents keeps each emitted event with its payload.
 * FakeDesktop records opens, can be made to fail them, and holds a folder-picker callback until
 * the test answers it. ManualMainThread queues posted work until the test drains it.
 */
#include "fakes.hpp"

#include "support/task_runtime.hpp"

namespace harvio::testing {

// Holds a reference to its Answers, so the Answers must outlive every Reply that reply_for hands
// out.
class Answers::Reply final : public commands::Responder {
 public:
  Reply(Answers& owner, std::string tag) : owner_(owner), tag_(std::move(tag)) {}
  void resolve(std::string value_json) override {
    // An unparsable value is still recorded as "ok", with a string value carrying the raw text, so
    // the test sees the bad text rather than a missing answer.
    auto value = json::parse(value_json);
    add("ok", value ? *value : json::Value("unreadable answer: " + value_json));
  }
  void reject(const json::Value& value) override { add("err", value); }

 private:
  void add(std::string kind, const json::Value& value) {
    std::lock_guard lock(owner_.mutex_);
    // The task number and thread id are read here, on the thread that called resolve or reject.
    owner_.answers_.push_back({tag_, Answer{std::move(kind), value, tasks::current_task_number(),
                                            std::this_thread::get_id()}});
    // notify_all wakes every waiting wait(), and each one rechecks the list for its own tag.
    owner_.changed_.notify_all();
  }
  Answers& owner_;
  std::string tag_;
};

std::shared_ptr<commands::Responder> Answers::reply_for(std::string tag) {
  return std::make_shared<Reply>(*this, std::move(tag));
}

// Returns the earliest answer under the tag, or nullopt once the timeout passes with none. The
// predicate rescans the whole list on each wakeup, so an answer recorded before the call is found
// at once.
std::optional<Answer> Answers::wait(const std::string& tag, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<Answer> found;
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& [t, a] : answers_) {
      if (t == tag) {
        found = a;
        return true;
      }
    }
    return false;
  });
  return found;
}

// Tags in arrival order, duplicates included.
std::vector<std::string> Answers::order() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> tags;
  for (const auto& entry : answers_)
    tags.push_back(entry.first);
  return tags;
}

void RecordingEvents::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), std::move(payload_json));
}

std::vector<std::pair<std::string, std::string>> RecordingEvents::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingEvents::payloads_of(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [name, payload] : events_) {
    if (name == event)
      out.push_back(payload);
  }
  return out;
}

// on_open runs before the lock is taken, so it may call back into this object without deadlock. It
// runs even when open_failure fails the call, and a failed open is not recorded.
Status FakeDesktop::open(std::string_view target, platform::OpenKind kind) {
  if (on_open)
    on_open(target);
  std::lock_guard lock(mutex_);
  if (open_failure)
    return fail(*open_failure);
  opened_.emplace_back(std::string(target), kind);
  return {};
}

void FakeDesktop::pick_folder(platform::FolderPicked done) {
  std::lock_guard lock(mutex_);
  // A later pick_folder replaces the stored callback, and the earlier one is then never called.
  picker_ = std::move(done);
}

std::vector<std::pair<std::string, platform::OpenKind>> FakeDesktop::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

bool FakeDesktop::picker_waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(picker_);
}

// The callback is taken out under the lock but called after the lock is released, so it may call
// pick_folder again. The explicit reset leaves picker_waiting false, because a moved-from
// std::function is left in an unspecified state. With no waiting picker, nothing happens.
void FakeDesktop::answer_picker(std::optional<std::string> folder) {
  platform::FolderPicked done;
  {
    std::lock_guard lock(mutex_);
    done = std::move(picker_);
    picker_ = nullptr;
  }
  if (done)
    done(std::move(folder));
}

void ManualMainThread::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  work_.push_back(std::move(work));
}

// Runs work first in, first out until the queue is empty, including work posted by the work
// itself. Each item runs outside the lock so it may post more.
void ManualMainThread::run_posted() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (work_.empty())
        return;
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
  }
}

}  // namespace harvio::testing
