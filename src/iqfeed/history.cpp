/*
 * Fetches interval bars over a loopback TCP connection and answers them as JSON. The fetch
 * connects, sends two request lines, then moves bytes from recv through LineSplitter to
 * read_history_line, collecting bars until an end line, a failure or the close of the connection.
 * The connect and every wait for data go through one poll helper that shares a single deadline.
 */
#include "iqfeed/history.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "iqfeed/history_client.h"
#include "runtime/limits.h"

namespace vm {

namespace {

// Returning a std::string copies the text before the local buffer goes out of scope.
std::string system_text(int err) {
  char buffer[256];
  // GNU strerror_r: answers a pointer that may or may not be `buffer`.
  return ::strerror_r(err, buffer, sizeof buffer);
}

// Owns one descriptor and closes it on every way out of the fetch. A negative number means there
// is nothing to close. Copying is deleted because two owners would close the same number twice.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// `limit` means that a single wait ran out, `deadline` that the whole exchange did; the fetch
// words its error by which one it gets.
enum class WaitEnd { ready, limit, deadline, failed };

// Writes all of `bytes`, repeating a write the system interrupted.
Status write_all(int fd, std::string_view bytes) {
  // send may accept only part of the bytes, so the accepted part is cut off and the loop goes on
  // with the remainder. Empty input succeeds without a call.
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone away must give an error here, not a
    // SIGPIPE that ends the program.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    if (n == 0) return fail("IQFeed accepted no data on the connection.");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

}  // namespace

IqfeedLimits iqfeed_limits_from(const nlohmann::json& settings) {
  IqfeedLimits limits;
  if (settings.is_object()) {
    auto it = settings.find("iqfeedPort");
    // A text such as "9100" or a fraction such as 9100.0 is not an integer here and leaves the
    // default port, as does a number outside 1 to 65535.
    if (it != settings.end() && it->is_number_integer()) {
      auto port = it->get<std::int64_t>();
      if (port > 0 && port <= 65535) limits.port = static_cast<std::uint16_t>(port);
    }
  }
  return limits;
}

std::string iqfeed_request_lines(const IqfeedRequest& req) {
  // For symbol XYZ, interval 60 and 5 days the second line is "HID,XYZ,60,5,,,,1,TP,". The TP is
  // the request id that read_history_line expects at the start of an error line.
  return "S,SET PROTOCOL,6.2\r\nHID," + req.symbol + "," + std::to_string(req.interval_seconds) + "," +
         std::to_string(req.days) + ",,,,1,TP,\r\n";
}

Result<std::vector<IqfeedBar>> iqfeed_fetch_history(const IqfeedRequest& req, const IqfeedLimits& limits) {
  // A comma would shift the fields after it and a line break would begin another request line. The
  // test comes first, so a refused symbol opens no socket.
  if (req.symbol.find_first_of(",\r\n") != std::string::npos)
    return fail("The IQFeed symbol must not contain a comma or a line break.");

  Socket reader(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const std::string where = "127.0.0.1:" + std::to_string(limits.port);
  // Takes the error number as an argument, so that building the message cannot change errno before
  // it is read.
  auto unreachable = [&](int err) {
    return fail("Cannot reach IQFeed on " + where + ". Is IQConnect running? (" + system_text(err) + ")");
  };
  if (reader.get() < 0) return unreachable(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(limits.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The whole exchange, connect included, ends by the deadline; each wait
  // for more data is also bounded by the read limit.
  const auto deadline = std::chrono::steady_clock::now() + limits.exchange;
  const std::string too_long = "IQFeed did not finish its answer within " + seconds_phrase(limits.exchange) + ".";
  // Polls for the shorter of the time left and `limit`. With 5 s left and a limit of 20 s it polls
  // 5 s and a timeout answers `deadline`; with 60 s left it polls 20 s and answers `limit`. An
  // interrupted poll goes round again with the time left worked out afresh.
  auto wait_for = [&](short events, std::chrono::milliseconds limit) -> WaitEnd {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return WaitEnd::deadline;
      bool deadline_first = left <= limit;
      pollfd p{reader.get(), events, 0};
      int n = ::poll(&p, 1, static_cast<int>(std::min(left, limit).count()));
      // poll also reports errors and hang-ups this way, so `ready` only means that the next socket
      // call will not wait; that call tells what happened.
      if (n > 0) return WaitEnd::ready;
      if (n == 0) return deadline_first ? WaitEnd::deadline : WaitEnd::limit;
      if (errno != EINTR) return WaitEnd::failed;
    }
  };

  // Non-blocking only while connecting, so that the deadline bounds it.
  int flags = ::fcntl(reader.get(), F_GETFL);
  ::fcntl(reader.get(), F_SETFL, flags | O_NONBLOCK);
  if (::connect(reader.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return unreachable(errno);
    // The time left can never exceed the full exchange time, so a timeout here comes back as
    // `deadline`, not `limit`.
    switch (wait_for(POLLOUT, limits.exchange)) {
      case WaitEnd::ready:
        break;
      case WaitEnd::failed:
        return unreachable(errno);
      default:
        return fail(too_long);
    }
    // Being writable shows that the attempt is over, not that it succeeded. SO_ERROR holds the
    // outcome, for example ECONNREFUSED when nothing listens on the port.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(reader.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return unreachable(errno);
    if (err != 0) return unreachable(err);
  }
  ::fcntl(reader.get(), F_SETFL, flags);

  // A duplicate descriptor for the same connection; each Socket closes its own number.
  Socket writer(::fcntl(reader.get(), F_DUPFD_CLOEXEC, 0));
  if (writer.get() < 0) return fail(system_text(errno));

  std::string lines = iqfeed_request_lines(req);
  // Cuts just after the first line feed: the protocol line has 18 characters plus CR LF, so
  // first_end is 20.
  std::size_t first_end = lines.find('\n') + 1;
  if (auto s = write_all(writer.get(), std::string_view(lines).substr(0, first_end)); !s)
    return std::move(s).take_error();
  if (auto s = write_all(writer.get(), std::string_view(lines).substr(first_end)); !s) return std::move(s).take_error();

  std::vector<IqfeedBar> bars;
  LineSplitter splitter;
  std::array<char, 8192> buffer;
  // Takes one line; answers true when reading is over (end marker or failure).
  std::optional<Error> failure;
  auto take = [&](const std::string& line) {
    HistoryLine verdict = read_history_line(line);
    switch (verdict.kind) {
      case HistoryLine::Kind::skip:
        return false;
      case HistoryLine::Kind::bar:
        bars.push_back(verdict.bar);
        return false;
      case HistoryLine::Kind::end:
        return true;
      case HistoryLine::Kind::fail:
        // The answer `true` covers both a normal end and a failure, so callers must look at
        // `failure` to tell them apart.
        failure = fail(std::move(verdict.error));
        return true;
    }
    return false;
  };
  for (;;) {
    // The read limit starts anew for each wait, so a slow but steady answer is ended only by the
    // deadline.
    switch (wait_for(POLLIN, limits.read_timeout)) {
      case WaitEnd::ready:
        break;
      case WaitEnd::limit:
        return fail(system_text(ETIMEDOUT));
      case WaitEnd::deadline:
        return fail(too_long);
      case WaitEnd::failed:
        return fail(system_text(errno));
    }
    ssize_t n = ::recv(reader.get(), buffer.data(), buffer.size(), 0);
    if (n < 0) {
      // Going round leads back through wait_for, so retries stay within the time limits.
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(system_text(errno));
    }
    if (n == 0) {
      // The peer has closed. A last line without a line feed is still taken, which may add a bar;
      // only a failure in it changes the outcome, and otherwise the bars so far are the answer.
      if (auto last = splitter.rest(); last && take(*last) && failure) return std::move(*failure);
      return bars;
    }
    splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    // One recv may bring several lines or part of one. Complete lines are drained here and a
    // partial one waits in the splitter for more bytes.
    while (auto line = splitter.next()) {
      if (take(*line)) {
        if (failure) return std::move(*failure);
        return bars;
      }
    }
  }
}

Answer iqfeed_history(const CommandContext& ctx, IqfeedHistoryArgs args) {
  static const nlohmann::json kNoSettings = nlohmann::json::object();
  // Without an app the empty object is used, which leaves the default port.
  auto bars = iqfeed_fetch_history(args.req, iqfeed_limits_from(ctx.app ? ctx.app->settings() : kNoSettings));
  if (!bars) return std::move(bars).take_error();
  return bars_to_json(*bars);
}

}  // namespace vm
