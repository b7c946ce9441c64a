#include "commands/connect_zoom.hpp"

#include <openssl/rand.h>

#include <array>

#include "db/settings.hpp"
#include "db/tokens.hpp"
#include "security/crypto.hpp"
#include "support/time.hpp"
#include "support/url_encode.hpp"
#include "zoom/api.hpp"
#include "zoom/oauth.hpp"

namespace harvio::commands {

namespace {

Status check_credentials(const db::Settings& settings) {
  if (!settings.client_id)
    return fail("Client ID must be configured in Settings first");
  if (!settings.client_secret)
    return fail("Client Secret must be configured in Settings first");
  if (settings.client_id->empty() || settings.client_secret->empty())
    return fail("Client ID and Client Secret cannot be empty.");
  return {};
}

}  // namespace

std::string authorize_address(const zoom::Endpoints& endpoints, std::string_view client_id,
                              std::string_view redirect_uri, std::string_view state) {
  std::string address = endpoints.oauth_base + "/oauth/authorize?response_type=code&client_id=";
  address += client_id;
  address += "&redirect_uri=";
  address += url_encode(redirect_uri);
  address += "&state=";
  address += state;
  return address;
}

Result<std::string> new_oauth_state() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    return fail("Could not make a random OAuth state");
  return security::encode_hex(bytes);
}

Status connect_zoom(const zoom::Endpoints& endpoints, std::uint16_t port,
                    platform::Desktop& desktop) {
  auto db = db::open_db();
  if (!db)
    return fail(db.error());
  auto settings = db::load_settings(*db);
  if (!settings)
    return fail(settings.error());
  if (auto checked = check_credentials(*settings); !checked)
    return checked;
  auto state = new_oauth_state();
  if (!state)
    return fail(state.error());

  // Listening first: a connect that cannot listen opens no page whose
  // redirect nobody could accept.
  auto listener = zoom::OAuthListener::start(port, *state);
  if (!listener)
    return fail(listener.error());
  const auto address =
      authorize_address(endpoints, *settings->client_id, settings->redirect_uri, *state);
  if (auto opened = desktop.open(address, platform::OpenKind::web_address); !opened) {
    (*listener)->stop();  // the port is free before the text is answered
    return opened;
  }

  // The wait blocks this task's own worker. A second task would buy nothing
  // (the runtime has no separate pool for blocking work) and, when no
  // further thread could be made, would queue behind the worker that waits
  // for it.
  auto code = (*listener)->wait(zoom::oauth_wait_limit);
  if (!code)
    return fail(code.error());

  auto answer = zoom::exchange_code_for_token(
      endpoints, *settings->client_id, *settings->client_secret, *code, settings->redirect_uri);
  if (!answer)
    return fail(answer.error());
  return db::save_tokens(*db, answer->access_token, answer->refresh_token,
                         answer->expires_at(unix_now()), answer->scope);
}

}  // namespace harvio::commands
