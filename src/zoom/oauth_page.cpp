/*
 * Holds the HTML page that the callback handler sends with status 200 once a code with the
 * matching state arrives.
 */
#include "zoom/oauth_page.hpp"

namespace harvio::zoom {

// A raw string with the delimiter html, so the page's quotes and CSS need no escaping. It contains
// a non-ASCII check mark, which is why both the meta charset and the handler's content type
// declare UTF-8. It is exposed as a string_view, so the handler passes its data and size directly.
const std::string_view oauth_success_page = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Zoom Connected Successfully</title>
<style>
  body {
    margin: 0;
    padding: 50px 20px;
    background: #0b0c12;
    color: #f3f4f6;
    font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif;
    text-align: center;
  }
  .card {
    max-width: 400px;
    margin: 0 auto;
    padding: 40px;
    background: rgba(255, 255, 255, 0.05);
    border: 1px solid rgba(255, 255, 255, 0.1);
    border-radius: 12px;
    box-shadow: 0 10px 30px rgba(0, 0, 0, 0.5);
  }
  .icon {
    font-size: 48px;
    line-height: 48px;
    color: #3b82f6;
    margin-bottom: 20px;
  }
  h1 {
    font-size: 24px;
    margin: 0 0 10px;
  }
  p {
    color: #9ca3af;
    font-size: 15px;
    line-height: 1.5;
    margin: 0;
  }
</style>
</head>
<body>
  <div class="card">
    <div class="icon">✓</div>
    <h1>Zoom Authenticated</h1>
    <p>Authentication was successful! The desktop app has received the secure token. You can now close this browser window.</p>
  </div>
</body>
</html>
)html";

}  // namespace harvio::zoom
