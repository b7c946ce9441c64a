/*
 * Provides the test fixtures for a throwaway data area. ScopedEnv saves a variable's earlier value
 * before setting or unsetting it, and puts that value back in its destructor. TempDataDir creates
 * a unique folder with mkdtemp, builds its home, data and config subfolders, then points HOME,
 * XDG_DATA_HOME and XDG_CONFIG_HOME at them through ScopedEnv objects. Its destructor restores the
 * environment first and only then deletes the tree. read_file and write_file are byte-exact
 * whole-file helpers, and write_file also backs set_download_dir.
 */
#include "support/temp_data_dir.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace harvio::test {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // previous_ stays empty when the variable was unset, so the destructor unsets it again rather
  // than setting it to an empty string.
  if (const char* old = std::getenv(name_.c_str()))
    previous_ = old;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (previous_)
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

TempDataDir::TempDataDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "harvio-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place inside pattern's buffer, which is why pattern then holds
  // the real path; on failure root_ stays empty and no variable is changed.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
    return;
  }
  root_ = pattern;
  for (const auto& folder : {home(), data_home(), config_home()})
    std::filesystem::create_directories(folder);
  env_.push_back(std::make_unique<ScopedEnv>("HOME", home().string()));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", data_home().string()));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config_home().string()));
}

TempDataDir::~TempDataDir() {
  // The environment is restored before the folder it pointed at is removed.
  env_.clear();
  if (root_.empty())
    return;
  // Tests may leave folders without permissions behind.
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinks are skipped so only folders inside the tree get owner permissions added back,
    // letting remove_all descend into them.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(root_, ignored);
}

void TempDataDir::set_download_dir(std::string_view value) const {
  write_file(config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + std::string(value) + "\"\n");
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace harvio::test
