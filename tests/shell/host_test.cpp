/*
 * Checks the pure pieces of the GTK window host: which URIs the view may load or hand to the
 * desktop, which page may use the script bridge, the text of scripts that emit page events, the
 * JSON envelope for command answers, and the byte order of tray icon pixels.
 */
#include <gtest/gtest.h>

#include "platform/gtk/invoke_bridge.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/gtk/page_events.hpp"
#include "platform/gtk/tray.hpp"

namespace harvio::platform::gtk {
namespace {

TEST(NavigationPolicy, OnlyOurPageIsShownAndOnlySomeLinksLeave) {
  using enum NavigationVerdict;
  // Inside the view, navigation is allowed only to the exact app origin; other hosts, other
  // schemes and look-alike hosts are refused, and in these cases only mail links leave the view. A
  // new-window request hands http, https and mailto, in any letter case, to the default handler
  // and refuses everything else, the app page included.
  const struct {
    std::string_view uri;
    NavigationKind kind;
    NavigationVerdict verdict;
  } cases[] = {
      {"harvio://app/index.html", NavigationKind::same_view, allow},
      {"harvio://app/index.html#settings", NavigationKind::same_view, allow},
      {"harvio://app/", NavigationKind::same_view, allow},
      {"harvio://app.evil/index.html", NavigationKind::same_view, refuse},
      {"harvio://other/index.html", NavigationKind::same_view, refuse},
      {"file:///home/user/recording.mp4", NavigationKind::same_view, refuse},
      {"https://zoom.us/", NavigationKind::same_view, refuse},
      {"http://127.0.0.1:1420/", NavigationKind::same_view, refuse},
      {"about:blank", NavigationKind::same_view, refuse},
      {"javascript:alert(1)", NavigationKind::same_view, refuse},
      {"mailto:someone@example.com", NavigationKind::same_view, open_with_default},
      {"MAILTO:someone@example.com", NavigationKind::new_window, open_with_default},
      {"https://zoom.us/", NavigationKind::new_window, open_with_default},
      {"http://example.com/", NavigationKind::new_window, open_with_default},
      {"HTTPS://example.com/", NavigationKind::new_window, open_with_default},
      {"harvio://app/index.html", NavigationKind::new_window, refuse},
      {"file:///etc/passwd", NavigationKind::new_window, refuse},
      {"ftp://example.com/", NavigationKind::new_window, refuse},
      {"", NavigationKind::new_window, refuse},
  };
  for (const auto& [uri, kind, verdict] : cases) {
    EXPECT_EQ(decide_navigation(uri, kind), verdict) << uri << " " << static_cast<int>(kind);
  }
}

TEST(NavigationPolicy, BridgeAnswersOnlyOurOwnPage) {
  EXPECT_TRUE(is_app_page("harvio://app/index.html"));
  EXPECT_FALSE(is_app_page("harvio://application/index.html"));
  // The app origin must appear at the very start of the URI; a match anywhere else does not count.
  EXPECT_FALSE(is_app_page("https://example.com/harvio://app/"));
  EXPECT_FALSE(is_app_page(""));
}

TEST(PageEvents, ScriptCallsTheBridgeOnlyWhenItIsDefined) {
  // The emit call is guarded, so it does nothing before the page defines the bridge. The event
  // name is quoted as a JSON string, while the payload is inserted as raw JSON.
  EXPECT_EQ(event_script("sync-complete", "3"),
            "window.__HARVIO__ && window.__HARVIO__.emit(\"sync-complete\", 3)");
  EXPECT_EQ(event_script("a\"b", "{\"x\":1}"),
            "window.__HARVIO__ && window.__HARVIO__.emit(\"a\\\"b\", {\"x\":1})");
}

TEST(InvokeBridge, EnvelopeHoldsTheAnswerAsItsOwnTextWrites) {
  auto answer = json::parse(R"([{"zeta":1,"alpha":"\u00e9\n","nested":{"b":null,"a":[]}}])");
  ASSERT_TRUE(answer);
  // The answer text is embedded as given, so key order and non-ASCII characters come out exactly
  // as json::write produced them.
  EXPECT_EQ(answer_envelope("ok", json::write(*answer)),
            "{\"ok\":[{\"zeta\":1,\"alpha\":\"\u00e9\\n\",\"nested\":{\"b\":null,\"a\":[]}}]}");
  EXPECT_EQ(answer_envelope("ok", "null"), "{\"ok\":null}");
  EXPECT_EQ(answer_envelope("err", json::write(json::Value("Command x not found"))),
            "{\"err\":\"Command x not found\"}");
}

TEST(TrayIconPixels, AreArgbInNetworkOrder) {
  // Two pixels laid out 2 × 1 and given as RGBA; the expected bytes are each pixel as ARGB in
  // network order.
  const Icon icon{{1, 2, 3, 4, 10, 20, 30, 40}, 2, 1};
  EXPECT_EQ(argb_pixels(icon), std::string("\x04\x01\x02\x03\x28\x0a\x14\x1e", 8));
}

}  // namespace
}  // namespace harvio::platform::gtk
