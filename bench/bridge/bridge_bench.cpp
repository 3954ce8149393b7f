// Bridge benchmark: the real program (its shell, bridge, dispatcher and SQL
// facility, its front end in the main window) under Xvfb, driven from the
// window thread: ping and event latency, a large answer, a large request and
// a blob, each beside a page-local reference in the same run, and how long
// the window thread stood still during each.
//
//   bench/bridge/run.sh [case]   (builds in Release, pins to 2 cores, runs under Xvfb;
//                                 case: ping, events, answer, request or blob)
//
// Figures are reported, never asserted.

#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/lib/native_bench.h"
#include "shell/page_script.h"
#include "shell/shell_app.h"
#include "shell/stall_watch.h"
#include "shell/startup.h"

namespace {

using nlohmann::json;
using vm::StallWatch;
using Stall = StallWatch::Stall;
using Done = std::function<void(json, Stall)>;
using Runs = std::vector<std::pair<json, Stall>>;

std::string page_script() {
  std::ifstream in(VM_BRIDGE_PAGE_JS);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string fixed(double v, int decimals) { return vm::bench::fixed(v, decimals); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The worst stall of all runs: a "never more than" figure.
Stall worst(const Runs& runs) {
  Stall w;
  for (const auto& [r, s] : runs) {
    w.wall_ms = std::max(w.wall_ms, s.wall_ms);
    w.busy_ms = std::max(w.busy_ms, s.busy_ms);
  }
  return w;
}

// The run whose figure `key` is lowest.
const json& best_by(const Runs& runs, const std::function<double(const json&)>& key) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < runs.size(); ++i)
    if (key(runs[i].first) < key(runs[best].first)) best = i;
  return runs[best].first;
}

class BridgeBench {
 public:
  BridgeBench(vm::ShellApp& app, std::string only) : app_(app), script_(page_script()), only_(std::move(only)) {}

  void install() {
    app_.enable_self_check();
    // Calls are noted as they reach the window thread.
    app_.on_command = [this](const std::string&, const std::string& name) {
      if (recording_ && name == "ping") arrivals_.push_back(g_get_monotonic_time());
    };
    app_.on_page_loaded = [this](vm::ShellWindow& w) {
      if (w.label != "main" || started_) return;
      started_ = true;
      g_timeout_add(
          1500,
          [](gpointer self) -> gboolean {
            static_cast<BridgeBench*>(self)->next();
            return G_SOURCE_REMOVE;
          },
          this);
    };
  }

 private:
  struct Case {
    const char* name;
    std::function<void(Done)> run;
    std::function<void(const Runs&)> summarize;
  };

  // One page case, timed by the page, watched from here.
  void page_case(const std::string& name, json opts, Done then) {
    vm::ShellWindow* w = app_.find_window("main");
    if (!w) return fail("the main window is gone");
    stall_.start();
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&args, "{sv}", "optsText", g_variant_new_string(opts.dump().c_str()));
    const std::string body = script_ + "\nreturn JSON.stringify(await runBenchCase(name, JSON.parse(optsText)));";
    vm::run_page_script(w->view, body, g_variant_builder_end(&args), [this, then = std::move(then)](auto r) {
      const Stall stall = stall_.stop();
      if (!r) return fail(r.error());
      then(std::move(*r), stall);
    });
  }

  // Back-to-back pings from the page; each round trip is the time from one
  // ping's arrival on the window thread to the next one's.
  void run_ping(Done done) {
    arrivals_.clear();
    recording_ = true;
    page_case("ping", {{"n", 2000}}, [this, done](json r, Stall stall) {
      recording_ = false;
      std::vector<double> lat;
      for (std::size_t i = 10; i + 1 < arrivals_.size(); ++i)  // the first few warm up
        lat.push_back(static_cast<double>(arrivals_[i + 1] - arrivals_[i]) / 1000.0);
      r["latencies"] = lat;
      done(std::move(r), stall);
    });
  }

  // The core emits events from a worker thread, one a millisecond as a feed
  // task would; the page answers each with a ping, whose arrival is timed
  // against the event's sending (an upper bound of the event's own trip).
  void run_events(Done done) {
    page_case("eventsListen", json::object(), [this, done](json, Stall) {
      arrivals_.clear();
      recording_ = true;
      stall_.start();
      const int n = 1000;
      sent_.assign(n, 0);
      std::thread([this, n, done] {
        for (int i = 0; i < n; ++i) {
          sent_[static_cast<std::size_t>(i)] = g_get_monotonic_time();
          app_.emit("vm-bench-tick", nlohmann::ordered_json{{"seq", i}});
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        app_.post([this, done] {
          const Stall stall = stall_.stop();
          recording_ = false;
          std::vector<double> lat;
          for (std::size_t i = 0; i < arrivals_.size() && i < sent_.size(); ++i)
            lat.push_back(static_cast<double>(arrivals_[i] - sent_[i]) / 1000.0);
          page_case("eventsCollect", json::object(), [done, stall, lat](json r, Stall) {
            r["latencies"] = lat;
            r["delivered"] = lat.size();
            done(std::move(r), stall);
          });
        });
      }).detach();
    });
  }

  void latency_row(const std::string& name, const Runs& runs, const std::string& reference, const std::string& target) {
    auto p99 = [](const json& r) { return percentile(r["latencies"].get<std::vector<double>>(), 0.99); };
    const json& r = best_by(runs, p99);
    const auto lat = r["latencies"].get<std::vector<double>>();
    const double local = r["localMeanMs"].get<double>();
    add_row(name, fixed(percentile(lat, 0.5), 3) + " / " + fixed(p99(r), 3),
            fixed(local, 4) + " mean (" + reference + ")", fixed(p99(r) / std::max(1e-6, local), 0) + "x", worst(runs),
            target);
  }

  void body_row(const std::string& name, const Runs& runs, const std::string& reference) {
    const json& r = best_by(runs, [](const json& x) { return x["bridgeMs"].get<double>(); });
    const double ms = r["bridgeMs"].get<double>(), local = r["localMs"].get<double>();
    add_row(name, fixed(ms, 0), fixed(local, 0) + " (" + reference + ")", fixed(ms / std::max(1.0, local), 1) + "x",
            worst(runs), "stall <= 50 ms");
  }

  void add_row(std::string name, std::string project, std::string reference, std::string ratio, Stall s,
               std::string target) {
    rows_.push_back({std::move(name), std::move(project), std::move(reference), std::move(ratio),
                     fixed(s.wall_ms, 1) + " / " + fixed(s.busy_ms, 1), std::move(target)});
  }

  std::vector<Case> cases() {
    return {
        {"ping", [this](Done d) { run_ping(d); },
         [this](const Runs& runs) {
           latency_row("ping round trip, p50 / p99 ms", runs, "page-local promise", "p99 <= 1 ms");
         }},
        {"events", [this](Done d) { run_events(d); },
         [this](const Runs& runs) {
           latency_row("event core -> page and a ping back, p50 / p99 ms", runs, "page-local MessageChannel hop",
                       "p99 <= 2 ms");
         }},
        {"answer",
         [this](Done d) {
           page_case("answer", {{"rows", 420000}}, d);
         },
         [this](const Runs& runs) {
           body_row("50 MB answer (" + std::to_string(runs[0].first["rows"].get<int>()) + " rows), ms", runs,
                    "page JSON.parse");
         }},
        {"request",
         [this](Done d) {
           page_case("request", {{"bytes", 50 * 1000 * 1000}}, d);
         },
         [this](const Runs& runs) { body_row("50 MB request (one text value), ms", runs, "page stringify + parse"); }},
        {"blob",
         [this](Done d) {
           page_case("blob", {{"bytes", 1000 * 1000}}, d);
         },
         [this](const Runs& runs) {
           const json& r = runs[0].first;
           body_row("1 MB blob (" + fixed(r["replyBytes"].get<double>() / 1e6, 2) + " MB reply, " +
                        r["kind"].get<std::string>() + "), ms",
                    runs, "page JSON.parse");
         }},
    };
  }

  // The cases in turn, each repeats() times.
  void next() {
    static const std::vector<Case> all = cases();
    while (index_ < all.size() && !only_.empty() && only_ != all[index_].name) ++index_;
    if (index_ >= all.size()) return report();
    runs_.clear();
    run_case(all[index_]);
  }
  void run_case(const Case& c) {
    c.run([this, &c](json r, Stall s) {
      runs_.emplace_back(std::move(r), s);
      if (static_cast<int>(runs_.size()) < vm::bench::repeats()) return run_case(c);
      c.summarize(runs_);
      ++index_;
      next();
    });
  }

  void report() {
    vm::bench::print_heading("bridge, WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                             std::to_string(webkit_get_minor_version()) + "." +
                             std::to_string(webkit_get_micro_version()));
    std::printf(
        "window stall: the longest the window thread went without running a 2 ms timer / the longest it was itself\n"
        "busy within one such gap (worst of the runs)\n");
    vm::bench::Table table({"case", "project", "reference", "ratio", "window stall ms", "target"});
    for (auto& r : rows_) table.add(r);
    table.print();
    std::fflush(stdout);
    app_.request_exit(0);
  }

  void fail(const std::string& why) {
    std::fprintf(stderr, "bridge benchmark failed: %s\n", why.c_str());
    app_.request_exit(1);
  }

  vm::ShellApp& app_;
  std::string script_;
  std::string only_;  // one case by name, or every case
  StallWatch stall_;
  bool started_ = false;
  bool recording_ = false;
  std::size_t index_ = 0;
  Runs runs_;
  std::vector<gint64> arrivals_;  // GTK thread
  std::vector<gint64> sent_;      // the emitter thread, read once it is done
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  // One case when named (ping, events, answer, request, blob); GTK gets no arguments.
  std::string only = argc > 1 ? argv[1] : "";
  int gtk_argc = 1;
  std::unique_ptr<BridgeBench> bench;
  return vm::run(gtk_argc, argv, [&](vm::ShellApp& app) {
    bench = std::make_unique<BridgeBench>(app, only);
    bench->install();
  });
}
