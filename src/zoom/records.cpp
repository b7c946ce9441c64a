#include "zoom/records.hpp"

#include <fmt/format.h>

#include <limits>

#include "support/json.hpp"
#include "support/saturating.hpp"

namespace harvio::zoom {

namespace {

using json::Value;

// Reads the fields of one JSON object that stands for the record `name`.
class FieldReader {
 public:
  FieldReader(const Value& object, std::string_view name) : object_(object), name_(name) {}

  Result<std::string> text(std::string_view key) const {
    auto value = present(key);
    if (!value)
      return fail(missing(key));
    return as_text(key, **value);
  }

  Result<std::optional<std::string>> optional_text(std::string_view key) const {
    auto value = present(key);
    if (!value)
      return std::optional<std::string>{};
    auto read = as_text(key, **value);
    if (!read)
      return fail(read.error());
    return std::optional<std::string>(std::move(*read));
  }

  template <class Int>
  Result<Int> integer(std::string_view key) const {
    auto value = present(key);
    if (!value)
      return fail(missing(key));
    return as_integer<Int>(key, **value);
  }

  template <class Int>
  Result<std::optional<Int>> optional_integer(std::string_view key) const {
    auto value = present(key);
    if (!value)
      return std::optional<Int>{};
    auto read = as_integer<Int>(key, **value);
    if (!read)
      return fail(read.error());
    return std::optional<Int>(*read);
  }

  // The JSON array under `key`, or none when it is missing or null.
  Result<const Value*> optional_array(std::string_view key) const {
    auto value = present(key);
    if (!value)
      return static_cast<const Value*>(nullptr);
    if (!(*value)->is_array())
      return fail(wrong_kind(key, **value, "a sequence"));
    return *value;
  }

 private:
  // The value under `key`, or none when the key is missing or null.
  std::optional<const Value*> present(std::string_view key) const {
    auto found = object_.find(key);
    if (found == object_.end() || found->is_null())
      return std::nullopt;
    return &*found;
  }

  Result<std::string> as_text(std::string_view key, const Value& value) const {
    if (!value.is_string())
      return fail(wrong_kind(key, value, "a string"));
    return value.get<std::string>();
  }

  template <class Int>
  Result<Int> as_integer(std::string_view key, const Value& value) const {
    using Limits = std::numeric_limits<Int>;
    auto range = fmt::format("an integer from {} to {}", Limits::min(), Limits::max());
    auto number = json::checked_integer<Int>(value);
    if (number)
      return *number;
    if (number.error() == json::IntegerFault::not_an_integer)
      return fail(wrong_kind(key, value, range));
    return fail(fmt::format("invalid value: integer `{}`, expected {} for field `{}` in {}",
                            json::write(value), range, key, name()));
  }

  std::string missing(std::string_view key) const {
    return fmt::format("missing field `{}` in {}", key, name());
  }

  std::string wrong_kind(std::string_view key, const Value& value,
                         std::string_view expected) const {
    return fmt::format("invalid type: {}, expected {} for field `{}` in {}", json::kind_name(value),
                       expected, key, name());
  }

  std::string name() const { return fmt::format("struct {}", name_); }

  const Value& object_;
  std::string_view name_;
};

Result<FieldReader> object_reader(const Value& value, std::string_view name) {
  if (!value.is_object())
    return fail(fmt::format("invalid type: {}, expected struct {}", json::kind_name(value), name));
  return FieldReader(value, name);
}

// Propagates the failure of a field reading from the enclosing function.
#define HARVIO_READ(target, expression) \
  do {                                  \
    auto read_ = (expression);          \
    if (!read_)                         \
      return fail(read_.error());       \
    (target) = std::move(*read_);       \
  } while (false)

Result<ZoomRecordingFile> read_file(const Value& value) {
  auto reader = object_reader(value, "ZoomRecordingFile");
  if (!reader)
    return fail(reader.error());
  ZoomRecordingFile file;
  HARVIO_READ(file.id, reader->optional_text("id"));
  HARVIO_READ(file.file_type, reader->text("file_type"));
  HARVIO_READ(file.file_size, reader->optional_integer<std::int64_t>("file_size"));
  HARVIO_READ(file.download_url, reader->text("download_url"));
  HARVIO_READ(file.recording_start, reader->optional_text("recording_start"));
  HARVIO_READ(file.recording_type, reader->text("recording_type"));
  return file;
}

template <class Record, class ReadOne>
Result<std::optional<std::vector<Record>>> read_list(const FieldReader& reader,
                                                     std::string_view key, ReadOne read_one) {
  auto array = reader.optional_array(key);
  if (!array)
    return fail(array.error());
  if (*array == nullptr)
    return std::optional<std::vector<Record>>{};
  std::vector<Record> records;
  records.reserve((*array)->size());
  for (const auto& element : **array) {
    auto record = read_one(element);
    if (!record)
      return fail(record.error());
    records.push_back(std::move(*record));
  }
  return std::optional<std::vector<Record>>(std::move(records));
}

Result<ZoomMeetingRecord> read_meeting(const Value& value) {
  auto reader = object_reader(value, "ZoomMeetingRecord");
  if (!reader)
    return fail(reader.error());
  ZoomMeetingRecord meeting;
  HARVIO_READ(meeting.id, reader->integer<std::uint64_t>("id"));
  HARVIO_READ(meeting.topic, reader->text("topic"));
  HARVIO_READ(meeting.host_id, reader->text("host_id"));
  HARVIO_READ(meeting.start_time, reader->text("start_time"));
  HARVIO_READ(meeting.duration, reader->integer<std::int32_t>("duration"));
  HARVIO_READ(meeting.recording_files,
              read_list<ZoomRecordingFile>(*reader, "recording_files", read_file));
  return meeting;
}

}  // namespace

Result<ZoomTokenResponse> read_token_response(std::string_view body) {
  auto value = json::parse_strict(body);
  if (!value)
    return fail(value.error());
  auto reader = object_reader(*value, "ZoomTokenResponse");
  if (!reader)
    return fail(reader.error());
  ZoomTokenResponse token;
  HARVIO_READ(token.access_token, reader->text("access_token"));
  HARVIO_READ(token.refresh_token, reader->text("refresh_token"));
  HARVIO_READ(token.expires_in, reader->integer<std::int64_t>("expires_in"));
  HARVIO_READ(token.scope, reader->optional_text("scope"));
  return token;
}

Result<ZoomListRecordingsResponse> read_recordings_page(std::string_view body) {
  auto value = json::parse_strict(body);
  if (!value)
    return fail(value.error());
  auto reader = object_reader(*value, "ZoomListRecordingsResponse");
  if (!reader)
    return fail(reader.error());
  ZoomListRecordingsResponse page;
  HARVIO_READ(page.next_page_token, reader->optional_text("next_page_token"));
  HARVIO_READ(page.meetings, read_list<ZoomMeetingRecord>(*reader, "meetings", read_meeting));
  return page;
}

#undef HARVIO_READ

std::int64_t ZoomTokenResponse::expires_at(std::int64_t now) const {
  return saturating_add(now, expires_in);
}

std::string_view body_fault(std::string_view reading_error) {
  return reading_error == json::too_deep ? json::too_deep : "error decoding response body";
}

}  // namespace harvio::zoom
