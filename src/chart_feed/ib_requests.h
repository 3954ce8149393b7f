#pragma once
// The requests of the Interactive Brokers feed over the shared TWS client:
// history (once, or kept up to date), the head timestamp and market data.
// Each holds its TwsRequest, so dropping one that has not had its last answer
// cancels it at the gateway.
//
//   auto s = IbHistoryStream::start(*client, params);   // keep_up_to_date
//   IbHistoryItem item = co_await s->next();           // rows, end, update..., error
//
//   auto rows = co_await fetch_history(client, params);          // one answer
//   auto head = co_await fetch_head_timestamp(client, contract);  // earliest data

#include <boost/asio/awaitable.hpp>
#include <deque>
#include <memory>
#include <vector>

#include "chart_feed/bar_feed.h"
#include "chart_feed/contracts.h"
#include "chart_feed/ticks.h"
#include "chart_feed/tws_client.h"
#include "chart_feed/tws_contract_details.h"
#include "chart_feed/tws_requests.h"
#include "core/result.h"

namespace vm {

class IbHistoryStream {
 public:
  // Sends the request; fails when the client refuses or cannot send it.
  static Result<IbHistoryStream> start(TwsClient& client, const TwsHistoryParams& params);

  // The next item; the gateway's notices are skipped. The answer of message
  // 17 comes as two items, the rows and then the end. A one-shot request
  // answers `ended` after that; an error or `ended` repeats once reached.
  boost::asio::awaitable<IbHistoryItem> next();

 private:
  TwsRequest request_;
  bool keep_up_to_date_ = false;
  std::deque<IbHistoryItem> pending_;
  std::optional<IbHistoryItem> last_;  // the terminal item, once reached
};

// A one-shot history request: the rows of the answer, or the client's error text.
boost::asio::awaitable<Result<std::vector<IbHistoryRow>>> fetch_history(std::shared_ptr<TwsClient> client,
                                                                        TwsHistoryParams params);

// The earliest instant with data for the contract ("TRADES", all hours), or
// the client's error text.
boost::asio::awaitable<Result<IbDateTime>> fetch_head_timestamp(std::shared_ptr<TwsClient> client,
                                                                TwsContract contract);

// The contract-details entries for the contract (reqContractDetails up to
// contractDataEnd), or the client's error text. The gateway has no cancel for
// this request: an abandoned one is only forgotten.
boost::asio::awaitable<Result<std::vector<TwsContractDetails>>> fetch_contract_details(
    std::shared_ptr<TwsClient> client, TwsContract contract);

struct IbMarketItem {
  enum class Kind { tick, error, ended };
  Kind kind = Kind::ended;
  IbTickEvent tick;
  std::string text;
};

// A market-data subscription; dropping it sends cancelMktData.
class IbMarketData {
 public:
  static Result<IbMarketData> start(TwsClient& client, const TwsContract& contract);
  // The next tick event of a kind this feed reads (price, size); notices,
  // market-data-type reports and the other tick messages are skipped.
  boost::asio::awaitable<IbMarketItem> next();

 private:
  TwsRequest request_;
};

}  // namespace vm
