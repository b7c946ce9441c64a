#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harvio::test {

// Sets (or, with none, unsets) one environment variable and restores its
// earlier state when the scope ends.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// A fresh temporary folder holding a home folder, a data home and a config
// home, with HOME, XDG_DATA_HOME and XDG_CONFIG_HOME pointing at them for the
// lifetime of the object. The environment is restored and the folder removed
// at its end. Not for use from several threads at once (the environment is
// process-wide).
class TempDataDir {
 public:
  TempDataDir();
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;
  ~TempDataDir();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path data_home() const { return root_ / "data"; }
  std::filesystem::path config_home() const { return root_ / "config"; }
  std::filesystem::path data_folder() const { return data_home() / "harvio_data"; }
  std::filesystem::path db_path() const { return data_folder() / "downloader.db"; }
  std::filesystem::path key_path() const { return data_folder() / ".key"; }

  // Writes user-dirs.dirs in the config home with `value` as the Downloads
  // entry, written as that file writes it (e.g. "$HOME/Downloads").
  void set_download_dir(std::string_view value) const;

 private:
  std::filesystem::path root_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Replaces a file's content.
void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace harvio::test
