/*
 * Turns the raw items a TwsRequest delivers into typed answers: history rows, the head timestamp,
 * contract details and ticks. Each operation takes a fresh request id, hands the client the
 * encoded request, then reads items in a loop, skipping notices and giving up on an error.
 * Messages are told apart by the integer in their first field. The history stream queues what it
 * decodes and hands it out one item at a time; the one-shot history fetch is that same stream read
 * up to its end item.
 */
#include "chart_feed/ib_requests.h"

#include <string>

namespace vm {

namespace {

IbHistoryItem error_item(std::string text) {
  IbHistoryItem item;
  item.kind = IbHistoryItem::Kind::error;
  item.text = std::move(text);
  return item;
}

// An empty message or a first field that is no integer gives -1, so the callers pass over it like
// any other message they do not expect instead of failing the request.
int message_id(const TwsFields& f) {
  if (f.empty()) return -1;
  auto id = parse_tws_int(f[0]);
  return id ? static_cast<int>(*id) : -1;
}

}  // namespace

Result<IbHistoryStream> IbHistoryStream::start(TwsClient& client, const TwsHistoryParams& params) {
  auto id = client.next_request_id();
  auto req = client.start_request(id, encode_req_historical_data(id, params), encode_cancel_historical_data(id));
  if (!req) return std::move(req).take_error();
  IbHistoryStream s;
  s.request_ = std::move(*req);
  s.keep_up_to_date_ = params.keep_up_to_date;
  return s;
}

boost::asio::awaitable<IbHistoryItem> IbHistoryStream::next() {
  for (;;) {
    // The queue is emptied before the request is read again, because one message can give several
    // items: a one-shot answer queues rows, end and ended, and three calls return them from a
    // single read.
    if (!pending_.empty()) {
      IbHistoryItem item = std::move(pending_.front());
      pending_.pop_front();
      // The terminal item is remembered when it is handed out, not when it is queued, so whatever
      // was queued ahead of it is still delivered first. An `end` is not terminal, since updates
      // may follow it.
      if (item.kind == IbHistoryItem::Kind::error || item.kind == IbHistoryItem::Kind::ended) last_ = item;
      co_return item;
    }
    if (last_) co_return *last_;
    TwsItem got = co_await request_.next();
    if (got.kind == TwsItem::Kind::notice) continue;
    if (got.is_error()) {
      // Errors take the way through the queue too, so that the next turn of the loop records them
      // in `last_` and the request is not read any more.
      pending_.push_back(error_item(got.text));
      continue;
    }
    switch (message_id(got.fields)) {
      case tws_in::historical_data: {
        auto rows = decode_historical_data(got.fields);
        if (!rows) {
          pending_.push_back(error_item(rows.error()));
          break;
        }
        IbHistoryItem history;
        history.kind = IbHistoryItem::Kind::rows;
        history.rows = std::move(*rows);
        pending_.push_back(std::move(history));
        pending_.push_back(IbHistoryItem{IbHistoryItem::Kind::end, {}, std::nullopt, {}});
        if (!keep_up_to_date_) {
          // The one answer came: nothing is left to cancel.
          request_.finish();
          // Once this item is handed out, `last_` answers further calls, so the finished request
          // is never read again.
          pending_.push_back(IbHistoryItem{IbHistoryItem::Kind::ended, {}, std::nullopt, {}});
        }
        break;
      }
      case tws_in::historical_data_update: {
        auto row = decode_historical_data_update(got.fields);
        if (!row) {
          pending_.push_back(error_item(row.error()));
          break;
        }
        IbHistoryItem update;
        update.kind = IbHistoryItem::Kind::update;
        update.update = std::move(*row);
        pending_.push_back(std::move(update));
        break;
      }
      default:
        break;  // nothing else belongs to a history request
    }
  }
}

boost::asio::awaitable<Result<std::vector<IbHistoryRow>>> fetch_history(std::shared_ptr<TwsClient> client,
                                                                        TwsHistoryParams params) {
  // Whatever the caller set, the flag is cleared: only then does the stream finish its request by
  // itself when the answer comes.
  params.keep_up_to_date = false;
  auto stream = IbHistoryStream::start(*client, params);
  if (!stream) co_return std::move(stream).take_error();
  std::vector<IbHistoryRow> rows;
  for (;;) {
    IbHistoryItem item = co_await stream->next();
    switch (item.kind) {
      case IbHistoryItem::Kind::rows:
        rows.insert(rows.end(), item.rows.begin(), item.rows.end());
        break;
      case IbHistoryItem::Kind::end:
      case IbHistoryItem::Kind::ended:
        // The queued `ended` is left unread. The request was finished before `end` was handed out,
        // so dropping the stream here has nothing to cancel.
        co_return rows;
      case IbHistoryItem::Kind::error:
        co_return fail(item.text);
      case IbHistoryItem::Kind::update:
        break;
    }
  }
}

boost::asio::awaitable<Result<IbDateTime>> fetch_head_timestamp(std::shared_ptr<TwsClient> client,
                                                                TwsContract contract) {
  auto id = client->next_request_id();
  auto req = client->start_request(id, encode_req_head_timestamp(id, contract, "TRADES", false, kTwsDateEpoch),
                                   encode_cancel_head_timestamp(id));
  if (!req) co_return std::move(req).take_error();
  for (;;) {
    TwsItem got = co_await req->next();
    if (got.kind == TwsItem::Kind::notice) continue;
    if (got.is_error()) co_return fail(got.text);
    if (message_id(got.fields) != tws_in::head_timestamp) continue;
    // Marks the answer as complete before the request is dropped, so no cancel goes out for it.
    req->finish();
    co_return decode_head_timestamp(got.fields);
  }
}

boost::asio::awaitable<Result<std::vector<TwsContractDetails>>> fetch_contract_details(
    std::shared_ptr<TwsClient> client, TwsContract contract) {
  auto id = client->next_request_id();
  auto req = client->start_request(id, encode_req_contract_details(id, contract, client->server_version()));
  if (!req) co_return std::move(req).take_error();
  std::vector<TwsContractDetails> entries;
  for (;;) {
    TwsItem got = co_await req->next();
    if (got.kind == TwsItem::Kind::notice) continue;
    if (got.is_error()) co_return fail(got.text);
    switch (message_id(got.fields)) {
      case tws_in::contract_data: {
        auto entry = decode_contract_data(got.fields, client->server_version());
        // One entry that cannot be decoded fails the whole call, and the entries gathered before
        // it are discarded.
        if (!entry) co_return std::move(entry).take_error();
        entries.push_back(std::move(*entry));
        break;
      }
      // Only this marker completes the list. If it comes without any entry before it, the answer
      // is an empty list, not an error.
      case tws_in::contract_data_end:
        req->finish();
        co_return entries;
      default:
        break;
    }
  }
}

Result<IbMarketData> IbMarketData::start(TwsClient& client, const TwsContract& contract) {
  auto id = client.next_request_id();
  auto req = client.start_request(id, encode_req_mkt_data(id, contract), encode_cancel_mkt_data(id));
  if (!req) return std::move(req).take_error();
  IbMarketData m;
  m.request_ = std::move(*req);
  return m;
}

// Unlike the history stream, this keeps no terminal item: a call after an error would read the
// request again, so a caller stops at the first item that is not a tick.
boost::asio::awaitable<IbMarketItem> IbMarketData::next() {
  for (;;) {
    TwsItem got = co_await request_.next();
    if (got.kind == TwsItem::Kind::notice) continue;
    if (got.is_error()) co_return IbMarketItem{IbMarketItem::Kind::error, {}, got.text};
    // A placeholder that is never reported: both tick cases overwrite it, and the default case
    // goes on with the outer loop before the check below.
    Result<IbTickEvent> tick = fail("");
    switch (message_id(got.fields)) {
      case tws_in::tick_price:
        tick = decode_tick_price(got.fields);
        break;
      case tws_in::tick_size:
        tick = decode_tick_size(got.fields);
        break;
      default:
        continue;  // market-data type, tick parameters and the like
    }
    if (!tick) co_return IbMarketItem{IbMarketItem::Kind::error, {}, tick.error()};
    co_return IbMarketItem{IbMarketItem::Kind::tick, *tick, {}};
  }
}

}  // namespace vm
