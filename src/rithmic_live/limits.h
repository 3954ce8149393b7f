#pragma once
// Every time limit and size limit of the Rithmic feed in two records: the
// R|Protocol client's own (RpLimits) and the feed's waits (RthLimits). The
// defaults are the production values; tests pass smaller ones through
// RthLiveState::limits, and one test pins the defaults.

#include <chrono>
#include <cstddef>

#include "runtime/limits.h"

namespace vm {

struct RpLimits {
  // The largest frame accepted from a gateway.
  std::size_t max_frame_bytes = 16 * 1024 * 1024;
  // One WebSocket write; a write that takes longer fails the connection.
  Duration send = std::chrono::seconds(10);
  // A heartbeat not answered within this ends the connection (HeartbeatTimeout).
  Duration heartbeat_answer = std::chrono::seconds(20);
  // Heartbeat interval when the login reply gives none (or none usable).
  Duration default_heartbeat = std::chrono::seconds(60);
  // The shortest heartbeat interval honoured.
  Duration min_heartbeat = std::chrono::milliseconds(10);
  // Closing handshake before the socket is shut regardless.
  Duration close = std::chrono::seconds(2);
  // Messages a stream reader may fall behind before it loses the oldest.
  std::size_t stream_capacity = 8192;
  // Replays: a page holding at least this many rows was cut by the gateway
  // and is paged on; pages are asked for at least `page_gap` apart.
  std::size_t replay_cut_rows = 10000;
  Duration page_gap = std::chrono::milliseconds(250);
};

struct RthLimits {
  // Live session: back-off 1 s doubling to 30 s, flush every 250 ms.
  LiveFeedLimits feed;
  Duration connect = std::chrono::seconds(20);
  Duration login = std::chrono::seconds(20);
  Duration subscribe = std::chrono::seconds(20);
  Duration front_month = std::chrono::seconds(20);
  Duration ticker_logout = std::chrono::seconds(3);
  Duration receive_wait = std::chrono::milliseconds(250);
  // Shutdown: the wait a stop gives the history logout (the session task gets
  // it plus `task_grace`), the same at exit, and the bound of the whole exit.
  Duration stop_wait = std::chrono::seconds(3);
  Duration exit_wait = std::chrono::milliseconds(900);
  Duration task_grace = std::chrono::milliseconds(500);
  Duration exit_bound = std::chrono::milliseconds(2500);
  // System list.
  Duration system_list = std::chrono::seconds(20);
  // History plant: connect and login limits, the gap between two requests of
  // a session, and the deadlines of the two replays.
  Duration history_connect = std::chrono::seconds(20);
  Duration history_login = std::chrono::seconds(20);
  Duration history_gap = std::chrono::milliseconds(250);
  Duration tick_replay = std::chrono::seconds(180);
  Duration bar_replay = std::chrono::seconds(90);
  RpLimits client;
};

}  // namespace vm
