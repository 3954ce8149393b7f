/*
 * Runs one fetch as a coroutine: settings and arguments become an HTTPS request, the shared client
 * carries it on its own thread, and the outcome becomes a JSON answer or an error sentence. A
 * refused request or a client that did not start ends the call before anything is sent. HTTP error
 * statuses count as answers: a 404 comes back with its status and body for the caller to judge.
 */
#include "databento/fetch.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <string>

#include "core/utf8.h"
#include "databento/http_client.h"
#include "databento/request.h"
#include "runtime/limits.h"

namespace vm {

namespace asio = boost::asio;

namespace {

// Hands the request to the client's own thread and resumes the caller on its
// executor when the answer (or failure) is complete. The caller's work is
// tracked meanwhile, so the runtime does not run out of work under it.
template <class Token>
auto async_transfer(HttpClient& client, HttpRequest request, Token&& token) {
  return asio::async_initiate<Token, void(HttpOutcome)>(
      [&client](auto handler, HttpRequest req) {
        using Handler = decltype(handler);
        auto work = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
        // The client's callback is a std::function, which must be copyable, while a handler may be
        // move-only; the shared pointer makes the lambda copyable.
        auto held = std::make_shared<Handler>(std::move(handler));
        client.submit(std::move(req), [held, work](HttpOutcome outcome) {
          // Only posts from here: resuming the coroutine on the client's thread would hold up the
          // other transfers.
          asio::post(work, [held, outcome = std::move(outcome)]() mutable { std::move (*held)(std::move(outcome)); });
        });
      },
      token, std::move(request));
}

}  // namespace

namespace {
// Used when the context has no app, so every setting takes its default.
const nlohmann::json kNoSettings = nlohmann::json::object();
}

asio::awaitable<Answer> databento_fetch(CommandContext ctx, DatabentoFetchArgs args) {
  // Read in a statement of its own, because within the call below ctx could already be moved from.
  HttpLimits limits = databento_limits_from(ctx.app ? ctx.app->settings() : kNoSettings);
  co_return co_await databento_fetch_with(std::move(ctx), std::move(args), limits);
}

asio::awaitable<Answer> databento_fetch_with(CommandContext ctx, DatabentoFetchArgs args, HttpLimits limits) {
  auto request = build_databento_request(ctx.app ? ctx.app->settings() : kNoSettings, args);
  if (!request) co_return std::move(request).take_error();
  // Replaces the limits the builder took from the settings, so the size named in the too_large
  // sentence is the one enforced.
  request->limits = limits;

  auto client = HttpClient::shared();
  if (!client) co_return fail("Databento request failed: " + client.error());

  HttpOutcome outcome = co_await async_transfer(**client, std::move(*request), asio::use_awaitable);
  switch (outcome.stage) {
    case HttpOutcome::Stage::request_failed:
      co_return fail("Databento request failed: " + outcome.error);
    case HttpOutcome::Stage::read_failed:
      co_return fail("Databento response read failed: " + outcome.error);
    case HttpOutcome::Stage::too_large:
      co_return fail("Databento's answer is larger than " + bytes_phrase(limits.max_body) +
                     ", the most this program takes at once; ask for a shorter range.");
    case HttpOutcome::Stage::done:
      break;
  }
  nlohmann::json answer = nlohmann::json::object();
  answer["status"] = static_cast<std::uint16_t>(outcome.status);
  // The body can hold arbitrary bytes, but the JSON writer refuses invalid UTF-8. A lone 0xFF
  // becomes U+FFFD, so a binary body does not come back byte for byte.
  answer["body"] = utf8_lossy(outcome.body);
  co_return answer;
}

}  // namespace vm
