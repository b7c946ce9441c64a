/*
 * Runs the test host binary as a child whose stdin, stdout and stderr are pipes, and talks to it
 * in newline-delimited JSON. send writes one request line with an increasing id. read_line fills
 * buffer_ from stdout and turns each complete line into a value stored in both all_, the full
 * history, and pending_, the lines not yet taken. wait_for scans pending_ for a match and reads
 * more lines until its deadline; answer and call build on it by matching the id. The destructor
 * kills and reaps a child still running and closes the parent's pipe ends.
 */
#include "host_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace harvio::testing {

namespace {

// Inherited entries whose names appear in extra are dropped and each extra pair is appended, so
// HOME=/t/home from extra replaces the inherited HOME instead of appearing twice.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    // An entry without '=' gives npos, so the whole entry is taken as its name.
    const auto name = entry.substr(0, entry.find('='));
    if (!extra.contains(name))
      out.push_back(std::move(entry));
  }
  for (const auto& [name, value] : extra)
    out.push_back(name + "=" + value);
  return out;
}

// Builds the null-terminated pointer array posix_spawn expects; the pointers point into texts, so
// texts must outlive the spawn call and must not change before it.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts)
    out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

HostProcess::HostProcess(const std::vector<std::string>& flags,
                         const std::map<std::string, std::string>& environment) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps these descriptors out of the child except through the dup2 actions below,
  // whose copies on 0, 1 and 2 do not carry the flag; on this early return pid_ and every
  // descriptor stay -1.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads stdin from the input pipe's read end and writes stdout and stderr into the
  // write ends of the other two pipes.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argv_texts{HARVIO_TEST_HOST};
  argv_texts.insert(argv_texts.end(), flags.begin(), flags.end());
  auto env_texts = child_environment(environment);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);
  // On failure pid_ is reset to -1, so the destructor sends no kill.
  if (posix_spawn(&pid_, HARVIO_TEST_HOST, &actions, nullptr, argv.data(), envp.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends, so closing in_ later gives the child end of input, and
  // reads on out_ see end of file once the child is gone.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  // With SIGPIPE ignored, writing to a child that has exited fails with an error, on which
  // send_raw stops, instead of ending the test process.
  signal(SIGPIPE, SIG_IGN);
}

// SIGKILL followed by waitpid reaps the child; wait_exit sets pid_ to -1 after reaping, so this
// step is skipped for a child that already ended.
HostProcess::~HostProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0)
      close(fd);
  }
}

void HostProcess::send_raw(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  // write may accept only part of the text, so the loop resumes at done; a write of zero or an
  // error drops the rest silently.
  while (done < text.size()) {
    const auto n = write(in_, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += static_cast<std::size_t>(n);
  }
}

int HostProcess::send(std::string_view cmd, const json::Value& args) {
  json::Value line = json::Value::object();
  line["id"] = next_id_;
  line["cmd"] = std::string(cmd);
  line["args"] = args;
  send_raw(json::write(line));
  // Returns the id just used and then advances it, so the first request gets id 1.
  return next_id_++;
}

bool HostProcess::read_line(Clock::time_point deadline) {
  for (;;) {
    // A complete line already buffered is taken before any read, because one read can bring
    // several lines.
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      auto parsed = json::parse(std::string_view(buffer_).substr(0, end));
      json::Value value =
          parsed ? *parsed : json::Value("unreadable line: " + buffer_.substr(0, end));
      buffer_.erase(0, end + 1);
      all_.push_back(value);
      pending_.push_back(std::move(value));
      return true;
    }
    // The time left is recomputed on each pass, so repeated reads share one deadline, and it is
    // turned into whole milliseconds for poll.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return false;
    pollfd p{out_, POLLIN, 0};
    // poll gives 0 on time-out and a negative value on error; a read of 0 below means the child
    // closed stdout; all three end with false.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
      return false;
    char chunk[4096];
    const auto n = read(out_, chunk, sizeof chunk);
    if (n <= 0)
      return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<json::Value> HostProcess::wait_for(
    const std::function<bool(const json::Value&)>& match, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // checked carries over after each read, so each pending line is tested once per call, and new
  // lines are appended behind it.
  std::size_t checked = 0;
  for (;;) {
    for (; checked < pending_.size(); ++checked) {
      if (match(pending_[checked])) {
        auto found = std::move(pending_[checked]);
        // Only the match is removed; the other lines stay in order for later waits.
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(checked));
        return found;
      }
    }
    if (!read_line(deadline))
      return std::nullopt;
  }
}

std::optional<json::Value> HostProcess::answer(int id, std::chrono::milliseconds timeout) {
  return wait_for(
      [id](const json::Value& line) {
        // Only object lines with an equal "id" match; events and error lines whose id is null are
        // left pending.
        return line.is_object() && line.contains("id") && line["id"] == id;
      },
      timeout);
}

json::Value HostProcess::call(std::string_view cmd, const json::Value& args,
                              std::chrono::milliseconds timeout) {
  auto line = answer(send(cmd, args), timeout);
  // A time-out yields the string "no answer", so callers comparing through ok() or err() fail with
  // a readable value.
  return line ? *line : json::Value("no answer");
}

void HostProcess::close_input() {
  if (in_ >= 0)
    close(in_);
  // Set to -1 so the destructor does not close the descriptor a second time.
  in_ = -1;
}

// Polls with WNOHANG every 10 ms until the deadline. A death by signal reports 128 plus the signal
// number, so SIGKILL (9) gives 137. A time-out gives -1 and leaves the child for the destructor to
// kill.
int HostProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string HostProcess::stderr_text() {
  std::string text;
  char chunk[4096];
  pollfd p{err_, POLLIN, 0};
  // Reads until stderr stays quiet for 200 ms or is closed, so it returns what has been written so
  // far without waiting for the child to exit.
  while (poll(&p, 1, 200) > 0) {
    const auto n = read(err_, chunk, sizeof chunk);
    if (n <= 0)
      break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace harvio::testing
