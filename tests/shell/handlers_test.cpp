/*
 * Drives the window, tray-icon and tray-menu handlers against fakes that record which window calls
 * they receive. FakeWindow logs each show, hide and focus call, and its fail flag makes every one
 * of them return an error. FakeApplication owns one such window and hands it out only for the
 * label "main" while has_main is set. Its exit throws Exited, so a test can observe quitting
 * without ending the process. The tests pin down that closing hides the window, that only a
 * left-button release on the icon brings the window back, and that menu ids must match exactly.
 */
#include "lib/handlers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace harvio::app {
namespace {

using platform::gtk::MouseButton;
using platform::gtk::MouseButtonState;
using platform::gtk::TrayIconEvent;
using platform::gtk::WindowEvent;

class FakeWindow final : public platform::gtk::Window {
 public:
  const std::string& label() const override { return label_; }
  Status show() override { return note("show"); }
  Status hide() override { return note("hide"); }
  Status set_focus() override { return note("focus"); }
  std::vector<std::string> calls;
  bool fail = false;

 private:
  // The call is recorded before the outcome is decided, so a failing call still appears in calls.
  Status note(std::string what) {
    calls.push_back(std::move(what));
    return fail ? Status(fail_text()) : Status();
  }
  static std::unexpected<std::string> fail_text() { return harvio::fail("gone"); }
  std::string label_ = "main";
};

struct Exited {
  int code;
};

class FakeApplication final : public platform::gtk::Application {
 public:
  platform::gtk::Window* get_window(std::string_view label) override {
    return has_main && label == "main" ? &window : nullptr;
  }
  const std::optional<platform::gtk::Icon>& default_window_icon() const override { return icon_; }
  std::shared_ptr<AppHandle> app_handle() override { return nullptr; }
  std::shared_ptr<platform::Desktop> desktop() override { return nullptr; }
  std::shared_ptr<commands::MainThread> main_thread() override { return nullptr; }
  Status add_tray(platform::gtk::TrayOptions) override { return {}; }
  // Throwing keeps the [[noreturn]] contract and still lets the test catch the exit code.
  [[noreturn]] void exit(int code) override { throw Exited{code}; }

  FakeWindow window;
  bool has_main = true;

 private:
  std::optional<platform::gtk::Icon> icon_;
};

TEST(WindowEvents, CloseRequestHidesInsteadOfClosing) {
  FakeWindow window;
  WindowEvent close(WindowEvent::Kind::close_requested);
  handle_window_event(window, close);
  // The handler both hides the window and marks the close as prevented, so the window survives.
  EXPECT_TRUE(close.close_prevented());
  EXPECT_EQ(window.calls, std::vector<std::string>{"hide"});

  window.fail = true;
  WindowEvent again(WindowEvent::Kind::close_requested);
  handle_window_event(window, again);
  // Preventing the close does not depend on hide succeeding.
  EXPECT_TRUE(again.close_prevented()) << "a failed hide still keeps the window";
}

TEST(WindowEvents, OtherEventsChangeNothing) {
  FakeWindow window;
  WindowEvent focus(WindowEvent::Kind::focused);
  handle_window_event(window, focus);
  EXPECT_FALSE(focus.close_prevented());
  EXPECT_TRUE(window.calls.empty());
}

TEST(TrayIcon, OnlyALeftButtonReleaseShowsAndFocusesMain) {
  using Kind = TrayIconEvent::Kind;
  const struct {
    TrayIconEvent event;
    bool acts;
  } cases[] = {
      {{Kind::click, MouseButton::left, MouseButtonState::up}, true},
      {{Kind::click, MouseButton::left, MouseButtonState::down}, false},
      {{Kind::click, MouseButton::right, MouseButtonState::up}, false},
      {{Kind::click, MouseButton::middle, MouseButtonState::up}, false},
      {{Kind::double_click, MouseButton::left, MouseButtonState::up}, false},
      {{Kind::enter, MouseButton::left, MouseButtonState::up}, false},
      {{Kind::move, MouseButton::left, MouseButtonState::up}, false},
      {{Kind::leave, MouseButton::left, MouseButtonState::up}, false},
  };
  // Each case gets a fresh application, so calls made for one event cannot leak into the next
  // case's check.
  for (const auto& [event, acts] : cases) {
    FakeApplication application;
    handle_tray_icon_event(application, event);
    const auto expected =
        acts ? std::vector<std::string>{"show", "focus"} : std::vector<std::string>{};
    EXPECT_EQ(application.window.calls, expected)
        << static_cast<int>(event.kind) << " " << static_cast<int>(event.button) << " "
        << static_cast<int>(event.button_state);
  }
}

TEST(TrayIcon, FocusIsTriedWhenShowingFails) {
  FakeApplication application;
  application.window.fail = true;
  // A value-initialized event is expected to act, so it must behave like the left-button release
  // case. Show fails here, yet focus is still attempted.
  handle_tray_icon_event(application, {});
  EXPECT_EQ(application.window.calls, (std::vector<std::string>{"show", "focus"}));
}

TEST(TrayMenu, ShowQuitAndUnknownEntries) {
  FakeApplication shown;
  handle_tray_menu_event(shown, "show");
  EXPECT_EQ(shown.window.calls, (std::vector<std::string>{"show", "focus"}));

  FakeApplication quitting;
  try {
    handle_tray_menu_event(quitting, "quit");
    FAIL() << "quit did not exit";
  } catch (const Exited& exited) {
    EXPECT_EQ(exited.code, 0);
  }

  // Menu ids are compared case-sensitively; any id other than exactly "show" or "quit" does
  // nothing.
  for (const std::string id : {"Show", "QUIT", "", "hide"}) {
    FakeApplication other;
    handle_tray_menu_event(other, id);
    EXPECT_TRUE(other.window.calls.empty()) << id;
  }
}

TEST(TrayMenu, MissingMainWindowDoesNothing) {
  FakeApplication application;
  application.has_main = false;
  handle_tray_menu_event(application, "show");
  // Both the menu handler and the icon handler must cope with get_window returning null.
  handle_tray_icon_event(application, {});
  EXPECT_TRUE(application.window.calls.empty());
}

}  // namespace
}  // namespace harvio::app
