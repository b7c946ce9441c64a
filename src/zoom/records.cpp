/*
 * Reads the token answer and the recordings listing event by event, with the record rules listed
 * in the header. json::read_events drives a Reading, which keeps a stack of frames and hands each
 * scalar, key, opened container and close to the innermost one; a frame that returns no child for
 * a container makes the reader skip it. The root ListFrame accepts one object and makes its record
 * frame. A RecordFrame matches keys against a Field table, stores values through member pointers,
 * and on close checks required fields and hands the record on only while the shared Faults is
 * empty. A listing page nests PageFrame, a ListFrame of MeetingFrames and, per meeting, a
 * ListFrame of file frames, all sharing one PageReading.
 */
#include "zoom/records.hpp"

#include <fmt/format.h>

#include <limits>
#include <memory>
#include <span>
#include <variant>

#include "support/json.hpp"
#include "support/saturating.hpp"

namespace harvio::zoom {

namespace {

using json::Take;
using json::Value;

// The first fault found in the records of one answer.
class Faults {
 public:
  // Only the first text is kept, so the answer names the earliest fault in the order the events
  // came.
  void add(std::string text) {
    if (!first_)
      first_ = std::move(text);
  }
  bool any() const { return first_.has_value(); }
  // Call only when any() is true.
  std::string take() { return std::move(*first_); }

 private:
  std::optional<std::string> first_;
};

// The fault texts of the record `name`.
class RecordTexts {
 public:
  // name_ is a view, so the name must outlive this object; every caller passes a literal or a
  // constexpr view.
  explicit RecordTexts(std::string_view name) : name_(name) {}

  std::string missing(std::string_view key) const {
    return fmt::format("missing field `{}` in struct {}", key, name_);
  }

  std::string wrong_kind(std::string_view key, std::string_view kind,
                         std::string_view expected) const {
    return fmt::format("invalid type: {}, expected {} for field `{}` in struct {}", kind, expected,
                       key, name_);
  }

  // The value is written back as read, e.g. a duration of 3000000000 gives "invalid value: integer
  // `3000000000`, expected an integer from -2147483648 to 2147483647 for field `duration` in
  // struct ZoomMeetingRecord".
  std::string out_of_range(std::string_view key, const Value& value, std::string_view range) const {
    return fmt::format("invalid value: integer `{}`, expected {} for field `{}` in struct {}",
                       json::write(value), range, key, name_);
  }

  std::string not_a_record(std::string_view kind) const {
    return fmt::format("invalid type: {}, expected struct {}", kind, name_);
  }

 private:
  std::string_view name_;
};

std::string_view kind_of_container(bool is_array) {
  return is_array ? "array" : "object";
}

// For std::uint64_t this gives "an integer from 0 to 18446744073709551615".
template <class Int>
std::string range_of() {
  using Limits = std::numeric_limits<Int>;
  return fmt::format("an integer from {} to {}", Limits::min(), Limits::max());
}

// The reader of one open array or object of an answer. A frame answers
// another frame for a container it reads, and none for one it skips.
class Frame {
 public:
  virtual ~Frame() = default;

  // Take::read takes the value under `key`, Take::skip skips it, and a failure is passed back by
  // Reading to json::read_events unchanged.
  virtual Result<Take> key(std::string&& key) = 0;
  // The value under the last key, or the next element.
  virtual void scalar(Value&& value) = 0;
  // Returns the frame for the nested container, or null to have it skipped.
  virtual std::unique_ptr<Frame> open(bool is_array) = 0;
  // Called when this frame's own container ends, while it is still the innermost frame.
  virtual void close() = 0;
};

using FrameMaker = std::function<std::unique_ptr<Frame>()>;

// A JSON array of records, each read by a frame of `make`. It also holds the
// root value of an answer, which must be one record.
class ListFrame final : public Frame {
 public:
  ListFrame(std::string_view record, Faults& faults, FrameMaker make)
      : texts_(record), faults_(faults), make_(std::move(make)) {}

  Result<Take> key(std::string&&) override { return Take::skip; }

  // A number, string or other scalar where a record must stand faults the whole answer.
  void scalar(Value&& value) override { faults_.add(texts_.not_a_record(json::kind_name(value))); }

  // Each object element gets a fresh record frame from make_; a nested array is faulted and
  // skipped, e.g. a token body that is an array gives "invalid type: array, expected struct
  // ZoomTokenResponse".
  std::unique_ptr<Frame> open(bool is_array) override {
    if (!is_array)
      return make_();
    faults_.add(texts_.not_a_record("array"));
    return nullptr;
  }

  // Nothing is checked here; an empty array is accepted, and each record was handed on when it
  // closed.
  void close() override {}

 private:
  RecordTexts texts_;
  Faults& faults_;
  FrameMaker make_;
};

// Where a record field's value goes; std::monostate marks a list, read by a
// frame of the record's own.
template <class Record>
using Target = std::variant<std::string Record::*, std::optional<std::string> Record::*,
                            std::int64_t Record::*, std::optional<std::int64_t> Record::*,
                            std::uint64_t Record::*, std::int32_t Record::*, std::monostate>;

// One row of a record's table; its index in the table is its bit in the frame's masks.
template <class Record>
struct Field {
  std::string_view name;
  Target<Record> target;
};

// Whether a field may be missing: optional members and lists.
template <class Member>
constexpr bool is_optional(Member) {
  // Required strings and integers; the overload is chosen by the target's type inside std::visit.
  return false;
}
template <class Record, class Member>
constexpr bool is_optional(std::optional<Member> Record::*) {
  return true;
}
constexpr bool is_optional(std::monostate) {
  return true;
}

// One JSON object read as `Record`, field by field as the keys come; a
// missing required field is known when the object ends, and the record is
// handed on then if nothing in the answer has failed.
template <class Record>
class RecordFrame : public Frame {
 public:
  using Done = std::function<void(Record&&)>;

  // fields must outlive the frame; the tables are namespace-scope constants. The masks are 32
  // bits, so a table may hold at most 32 fields; the largest here has six.
  RecordFrame(std::string_view name, std::span<const Field<Record>> fields, Faults& faults,
              Done done)
      : faults_(faults), texts_(name), fields_(fields), done_(std::move(done)) {}

  // Linear search over the table; a key matching no field is skipped, so its value is never built.
  // A second occurrence of a known key fails the reading at once, e.g. {"id":1,"id":2} gives
  // "duplicate field `id`". current_ selects the field for the value that follows.
  Result<Take> key(std::string&& key) override {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].name != key)
        continue;
      if (seen_ & bit(i))
        return fail(fmt::format("duplicate field `{}`", key));
      seen_ |= bit(i);
      current_ = i;
      return Take::read;
    }
    return Take::skip;
  }

  void scalar(Value&& value) override {
    // A null leaves the field not present: a required one is reported missing at close, an
    // optional one stays absent.
    if (value.is_null())
      return;
    // Marked present even if assign then faults, so close does not add a second, "missing" fault
    // for it.
    present_ |= bit(current_);
    // The value is passed as an lvalue so the string overload can move its text out.
    std::visit([&](auto target) { assign(target, value); }, fields_[current_].target);
  }

  // Marked present first, for the same reason as in scalar. Only an array under a list field is
  // read; any other container, e.g. "topic": {}, faults as "invalid type: object, expected a
  // string for field `topic` in struct ZoomMeetingRecord" and is skipped.
  std::unique_ptr<Frame> open(bool is_array) override {
    present_ |= bit(current_);
    const auto& field = fields_[current_];
    if (is_array && std::holds_alternative<std::monostate>(field.target))
      return open_list(field.name);
    const std::string expected =
        std::visit([](auto target) { return expected_of(target); }, field.target);
    faults_.add(texts_.wrong_kind(field.name, kind_of_container(is_array), expected));
    return nullptr;
  }

  // Each missing required field is offered to faults_, but only the first fault of the answer is
  // kept.
  void close() override {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const bool optional =
          std::visit([](auto target) { return is_optional(target); }, fields_[i].target);
      if (!optional && !(present_ & bit(i)))
        faults_.add(texts_.missing(fields_[i].name));
    }
    // Checks the whole answer, not just this record: once any fault is recorded, no later record
    // is handed on.
    if (!faults_.any())
      done_(std::move(record_));
  }

 protected:
  // The frame of the array under the list field `key`.
  virtual std::unique_ptr<Frame> open_list(std::string_view) { return nullptr; }

  // Protected so open_list of a subclass can fill list members in place.
  Record record_;
  Faults& faults_;

 private:
  static std::uint32_t bit(std::size_t field) { return std::uint32_t{1} << field; }

  static std::string expected_of(std::monostate) { return "a sequence"; }
  template <class Text>
  static std::string expected_of(Text Record::*) requires std::same_as<Text, std::string> ||
      std::same_as<Text, std::optional<std::string>> {
    return "a string";
  }
  template <class Int>
  static std::string expected_of(Int Record::*) requires std::integral<Int> {
    return range_of<Int>();
  }
  template <class Int>
  static std::string expected_of(std::optional<Int> Record::*) requires std::integral<Int> {
    return range_of<Int>();
  }

  std::string_view key_now() const { return fields_[current_].name; }

  // A scalar under a list field, e.g. "meetings": 5, is a wrong type expecting "a sequence".
  void assign(std::monostate, const Value& value) {
    faults_.add(texts_.wrong_kind(key_now(), json::kind_name(value), "a sequence"));
  }

  template <class Text>
  requires std::same_as<Text, std::string> || std::same_as<Text, std::optional<std::string>>
  void assign(Text Record::*member, Value& value) {
    // The event value is not used after this, so its string is moved out.
    if (value.is_string())
      record_.*member = std::move(value.get_ref<std::string&>());
    else
      faults_.add(texts_.wrong_kind(key_now(), json::kind_name(value), "a string"));
  }

  template <class Int>
  void assign(Int Record::*member, const Value& value) requires std::integral<Int> {
    // On failure integer() has already recorded the fault and the member keeps its default.
    if (auto number = integer<Int>(value))
      record_.*member = *number;
  }

  template <class Int>
  void assign(std::optional<Int> Record::*member, const Value& value) requires std::integral<Int> {
    if (auto number = integer<Int>(value))
      record_.*member = number;
  }

  template <class Int>
  std::optional<Int> integer(const Value& value) {
    // A value rejected as not_an_integer counts as a wrong type, any other rejection as out of
    // range; both texts name the field's full range.
    auto number = json::checked_integer<Int>(value);
    if (number)
      return *number;
    if (number.error() == json::IntegerFault::not_an_integer)
      faults_.add(texts_.wrong_kind(key_now(), json::kind_name(value), range_of<Int>()));
    else
      faults_.add(texts_.out_of_range(key_now(), value, range_of<Int>()));
    return std::nullopt;
  }

  RecordTexts texts_;
  std::span<const Field<Record>> fields_;
  Done done_;
  // Fields whose key was met; a key with a null value is in seen_ but not in present_.
  std::uint32_t seen_ = 0;
  std::uint32_t present_ = 0;
  // Index of the field whose value comes next; set by key().
  std::size_t current_ = 0;
};

// Required or optional follows from each member's type: here only scope may be missing.
constexpr Field<ZoomTokenResponse> token_fields[] = {
    {"access_token", &ZoomTokenResponse::access_token},
    {"refresh_token", &ZoomTokenResponse::refresh_token},
    {"expires_in", &ZoomTokenResponse::expires_in},
    {"scope", &ZoomTokenResponse::scope},
};

constexpr Field<ZoomRecordingFile> file_fields[] = {
    {"id", &ZoomRecordingFile::id},
    {"file_type", &ZoomRecordingFile::file_type},
    {"file_size", &ZoomRecordingFile::file_size},
    {"download_url", &ZoomRecordingFile::download_url},
    {"recording_start", &ZoomRecordingFile::recording_start},
    {"recording_type", &ZoomRecordingFile::recording_type},
};

// recording_files is filled by MeetingFrame::open_list.
constexpr Field<ZoomMeetingRecord> meeting_fields[] = {
    {"id", &ZoomMeetingRecord::id},
    {"topic", &ZoomMeetingRecord::topic},
    {"host_id", &ZoomMeetingRecord::host_id},
    {"start_time", &ZoomMeetingRecord::start_time},
    {"duration", &ZoomMeetingRecord::duration},
    {"recording_files", std::monostate{}},
};

// meetings go to the sink through PageFrame::open_list, not into the record.
constexpr Field<ListedPage> page_fields[] = {
    {"next_page_token", &ListedPage::next_page_token},
    {"meetings", std::monostate{}},
};

// What the reading of one listing page shares between its frames.
struct PageReading {
  // Shared by every frame of the page, so one fault stops every later meeting from being handed
  // on.
  Faults faults;
  const MeetingSink& on_meeting;
  // Cap on files kept across the whole page, not per meeting.
  std::size_t kept_files;
  // Counts every file handed on by its frame, kept or dropped.
  std::size_t files = 0;
};

class MeetingFrame final : public RecordFrame<ZoomMeetingRecord> {
 public:
  explicit MeetingFrame(PageReading& page)
      : RecordFrame("ZoomMeetingRecord", meeting_fields, page.faults,
                    [&page](ZoomMeetingRecord&& meeting) { page.on_meeting(std::move(meeting)); }),
        page_(page) {}

 private:
  std::unique_ptr<Frame> open_list(std::string_view) override {
    // emplace makes recording_files present even for an empty array. The list frame and its file
    // frames are popped before this frame closes, so `this` and `files` stay valid while they run.
    auto& files = record_.recording_files.emplace();
    return std::make_unique<ListFrame>("ZoomRecordingFile", faults_, [this, &files] {
      return std::make_unique<RecordFrame<ZoomRecordingFile>>(
          "ZoomRecordingFile", file_fields, faults_, [this, &files](ZoomRecordingFile&& file) {
            // With kept_files 2 and meetings of 1 and 3 files, the first keeps 1, the second keeps
            // 1 and drops 2, and files ends at 4.
            if (++page_.files <= page_.kept_files)
              files.push_back(std::move(file));
          });
    });
  }

  PageReading& page_;
};

class PageFrame final : public RecordFrame<ListedPage> {
 public:
  PageFrame(PageReading& page, ListedPage& read)
      : RecordFrame("ZoomListRecordingsResponse", page_fields, page.faults,
                    [&read](ListedPage&& fields) { read = std::move(fields); }),
        page_(page) {}

 private:
  std::unique_ptr<Frame> open_list(std::string_view) override {
    // Set for any array, even an empty one, so the caller can tell "meetings": [] from an absent
    // or null value.
    record_.meetings_listed = true;
    return std::make_unique<ListFrame>("ZoomMeetingRecord", faults_,
                                       [this] { return std::make_unique<MeetingFrame>(page_); });
  }

  PageReading& page_;
};

// Hands the events of the values read to the innermost open frame.
class Reading final : public json::EventReader {
 public:
  // The root frame stays at the bottom for the whole reading; only frames of opened containers are
  // popped.
  explicit Reading(std::unique_ptr<Frame> root) { frames_.push_back(std::move(root)); }

  void scalar(Value&& value) override { frames_.back()->scalar(std::move(value)); }

  Take open(bool is_array) override {
    auto frame = frames_.back()->open(is_array);
    // A frame that gives no child makes the reader skip the container, so no close comes for it.
    if (!frame)
      return Take::skip;
    frames_.push_back(std::move(frame));
    return Take::read;
  }

  Result<Take> key(std::string&& key) override { return frames_.back()->key(std::move(key)); }

  void close() override {
    // The frame closes before it is popped, so its checks run and its record is handed on while
    // its parent is still open.
    frames_.back()->close();
    frames_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<Frame>> frames_;
};

// Reads `body` whose one value is the record `name`, made by `make`.
Status read_answer(std::string_view body, std::string_view name, Faults& faults, FrameMaker make) {
  // A failure of the text is returned before any record fault is looked at, so it wins as the
  // header says.
  Reading reading(std::make_unique<ListFrame>(name, faults, std::move(make)));
  if (auto read = json::read_events(body, reading); !read)
    return read;
  if (faults.any())
    return fail(faults.take());
  return {};
}

}  // namespace

Result<ZoomTokenResponse> read_token_response(std::string_view body) {
  constexpr std::string_view name = "ZoomTokenResponse";
  Faults faults;
  ZoomTokenResponse token;
  // The same name heads both the root and the record texts, so every fault names struct
  // ZoomTokenResponse.
  auto read = read_answer(body, name, faults, [&] {
    return std::make_unique<RecordFrame<ZoomTokenResponse>>(
        name, token_fields, faults, [&](ZoomTokenResponse&& answer) { token = std::move(answer); });
  });
  if (!read)
    return fail(std::move(read.error()));
  return token;
}

Result<ListedPage> read_recordings_page(std::string_view body, const MeetingSink& on_meeting,
                                        std::size_t kept_files) {
  PageReading page{.faults = {}, .on_meeting = on_meeting, .kept_files = kept_files};
  ListedPage listed;
  auto read = read_answer(body, "ZoomListRecordingsResponse", page.faults,
                          [&] { return std::make_unique<PageFrame>(page, listed); });
  if (!read)
    return fail(std::move(read.error()));
  // The page's record holds 0 files, so the count is copied in after done_ has overwritten
  // `listed`.
  listed.files = page.files;
  return listed;
}

Result<ZoomListRecordingsResponse> read_recordings_page(std::string_view body) {
  std::vector<ZoomMeetingRecord> meetings;
  // The size_t maximum as the cap keeps every file of every meeting.
  auto listed = read_recordings_page(
      body, [&](ZoomMeetingRecord&& meeting) { meetings.push_back(std::move(meeting)); },
      std::numeric_limits<std::size_t>::max());
  if (!listed)
    return fail(std::move(listed.error()));
  ZoomListRecordingsResponse page;
  page.next_page_token = std::move(listed->next_page_token);
  // Without an array under "meetings", page.meetings stays absent rather than an empty list.
  if (listed->meetings_listed)
    page.meetings = std::move(meetings);
  return page;
}

std::int64_t ZoomTokenResponse::expires_at(std::int64_t now) const {
  return saturating_add(now, expires_in);
}

std::string_view body_fault(std::string_view reading_error) {
  // Any other error text, whatever its cause, becomes the generic one.
  return reading_error == json::too_deep ? json::too_deep : "error decoding response body";
}

}  // namespace harvio::zoom
