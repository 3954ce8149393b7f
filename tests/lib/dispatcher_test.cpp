/*
 * Sends calls through a Dispatcher that holds the program's own command table and checks what
 * comes back. A call carries a name, JSON arguments, a window label and a responder; the answer
 * reaches the responder on the calling thread or on a worker, depending on the table entry.
 * Answers therefore collects under a mutex, and call_sync() waits for it. The browser opener is
 * replaced by one that records addresses, so link tests can see what would have been opened. Tests
 * without the fixture call the table, menu and link functions directly.
 */
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "lib/shell_commands.h"
#include "lib/view_menu.h"
#include "runtime/executor.h"
#include "support/test_app.h"

namespace vm {
namespace {

using nlohmann::json;

// The settings the link tests read; the test changes them through settings_.
class FakeApp : public test::TestApp {
 public:
  FakeApp() : test::TestApp(nlohmann::json{{"siteBaseUrl", "https://site.test/"}}) {}
};

// Collects one answer, possibly from a worker thread.
struct Answers {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Answer> got;
  std::thread::id thread;

  std::function<void(Answer)> responder() {
    // The responder holds a pointer to this object, which must therefore live until the command
    // has answered.
    return [this](Answer a) {
      std::lock_guard lock(mu);
      got.push_back(std::move(a));
      thread = std::this_thread::get_id();
      // Notifying while the lock is held keeps the waiter from returning and destroying this
      // object before notify_all() has run.
      cv.notify_all();
    };
  }
  bool wait_one() {
    std::unique_lock lock(mu);
    // The condition is checked before sleeping, so an answer given before the wait began is not
    // missed. The limit turns a lost answer into a failure instead of a hang.
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); });
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : runtime(2), dispatcher(app, states, runtime.executor(), program_commands().value()) {
    states.manage(std::make_shared<BrowserOpener>(BrowserOpener{[this](const std::string& url) {
      opened.push_back(url);
      return ok_status();
    }}));
  }

  // Works for both kinds of command: one that runs on this thread has answered by the time
  // invoke_handler() returns, since waiting here would not run it.
  Answer call_sync(const std::string& name, json args) {
    Answers a;
    EXPECT_TRUE(dispatcher.invoke_handler({name, std::move(args), "main", a.responder()}));
    EXPECT_TRUE(a.wait_one());
    return a.got.at(0);
  }

  FakeApp app;
  ManagedStates states;
  Runtime runtime;
  std::vector<std::string> opened;
  // Declared last because it is built from the members above; it is also destroyed first, while
  // they still exist.
  Dispatcher dispatcher;
};

// An unknown name returns false and leaves the responder uncalled, so giving the not-found answer
// is up to the caller.
TEST_F(DispatcherTest, NamesMatchExactly) {
  for (const char* name : {"Ping", "ping ", " ping", "pin", "plugin:sql|load", ""}) {
    SCOPED_TRACE(name);
    bool called = false;
    EXPECT_FALSE(dispatcher.invoke_handler({name, json::object(), "main", [&](Answer) { called = true; }}));
    EXPECT_FALSE(called);
  }
  EXPECT_EQ(Dispatcher::not_found_text("Ping"), "Command Ping not found");
}

TEST(CommandTable, NamesAreUniqueAndEveryEntryHasItsKindOfBody) {
  auto table = program_commands();
  ASSERT_TRUE(table) << table.error();
  for (const auto& entry : table->entries()) {
    SCOPED_TRACE(std::string(entry.name));
    // Comparing addresses also proves the names unique: with two entries of one name, the lookup
    // could return only one of them.
    EXPECT_EQ(table->find(entry.name), &entry);
    if (entry.runs == RunsOn::task) {
      EXPECT_TRUE(entry.run_task && !entry.run);
    } else {
      EXPECT_TRUE(entry.run && !entry.run_task);
    }
  }
  // Merging the same list twice makes each of its names a duplicate; the error reports ping.
  auto twice = CommandTable::merge({shell_commands(), shell_commands()});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "Two commands are named ping.");
}

// Every command, called without arguments, answers exactly once, on the thread its entry names.
TEST_F(DispatcherTest, EveryCommandAnswersOnceWhereItsEntrySays) {
  const CommandTable table = program_commands().value();
  for (const auto& entry : table.entries()) {
    SCOPED_TRACE(std::string(entry.name));
    Answers a;
    // Commands that need arguments answer with an error here, which counts as an answer too.
    ASSERT_TRUE(dispatcher.invoke_handler({std::string(entry.name), json::object(), "main", a.responder()}));
    ASSERT_TRUE(a.wait_one());
    // Gives a wrong second answer a moment to arrive before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lock(a.mu);
    EXPECT_EQ(a.got.size(), 1u);
    if (entry.runs == RunsOn::main_thread) {
      EXPECT_EQ(a.thread, std::this_thread::get_id());
    } else {
      EXPECT_NE(a.thread, std::this_thread::get_id());
    }
  }
}

TEST_F(DispatcherTest, PingAndOpenLink) {
  auto ping = call_sync("ping", json::object());
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping.value(), "TolvaneProfile core online");

  auto support = call_sync("open_link", {{"target", "Support"}});
  ASSERT_FALSE(support);
  EXPECT_EQ(support.error(), "unknown link target: Support");

  auto website = call_sync("open_link", {{"target", "website"}});
  ASSERT_TRUE(website);
  EXPECT_TRUE(website.value().is_null());
  auto refund = call_sync("open_link", {{"target", "refund"}});
  ASSERT_TRUE(refund);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://site.test/", "https://site.test/refund"}));

  auto missing = call_sync("open_link", json::object());
  EXPECT_EQ(missing.error(),
            "invalid args `target` for command `open_link`: command open_link missing required key target");
  // Still two addresses: the call without a target never reached the opener.
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(DispatcherTest, ErrorsRepeatOnlyAShortPrefixOfWhatWasSent) {
  const std::string huge(10 * 1024 * 1024, 'x');
  auto link = call_sync("open_link", {{"target", huge}});
  ASSERT_FALSE(link);
  // The first 64 characters are kept and followed by an ellipsis, three bytes in UTF-8, so 10 MiB
  // of input does not come back in the error.
  EXPECT_EQ(link.error(), "unknown link target: " + std::string(64, 'x') + "\xE2\x80\xA6");
  EXPECT_EQ(Dispatcher::not_found_text(huge), "Command " + std::string(64, 'x') + "\xE2\x80\xA6 not found");
  EXPECT_TRUE(opened.empty());
}

TEST_F(DispatcherTest, OpenLinkRefusesNonWebSiteAddress) {
  // Changed after the dispatcher was built, which shows that the address is read on each call.
  app.mutable_settings()["siteBaseUrl"] = "file:///etc/";
  auto r = call_sync("open_link", {{"target", "website"}});
  EXPECT_FALSE(r);
  EXPECT_TRUE(opened.empty());
}

// Only the generation is wrong, 1.5 where a fraction is not accepted, so the error has to name it.
// The test compares just the start of the message, as the rest comes from the decoder.
TEST_F(DispatcherTest, TaskCommandDecodesOnTheWorkerWithoutRunningTheBody) {
  auto r = call_sync("rth_live_start",
                     {{"symbol", "ES"}, {"exchange", "CME"}, {"storeKey", "ES:202612"}, {"generation", 1.5}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("invalid args `generation` for command `rth_live_start`: ", 0), 0u);
}

class RecordingItem : public CheckItem {
 public:
  explicit RecordingItem(bool fails = false) : fails_(fails) {}
  Status set_checked(bool c) override {
    if (fails_) return fail("menu item is gone");
    checked = c;
    return ok_status();
  }
  // Empty until a mark has been set, which tells an item that was never reached from one that was
  // unchecked.
  std::optional<bool> checked;

 private:
  bool fails_;
};

TEST_F(DispatcherTest, SyncViewMenuSetsTheFourMarks) {
  auto items = std::make_shared<ViewMenuItems>();
  std::array<std::shared_ptr<RecordingItem>, 4> rec;
  // Both arrays share the same items; rec keeps the concrete type so that the test can read the
  // marks.
  for (int i = 0; i < 4; ++i) items->items[i] = rec[i] = std::make_shared<RecordingItem>();
  states.manage(items);

  ASSERT_TRUE(call_sync("sync_view_menu", {{"view", "composite"}, {"railShown", false}, {"insightsOpen", true}}));
  // The marks stand for the multi view, the composite view, the rail and the insights, in that
  // order.
  EXPECT_EQ(rec[0]->checked, false);
  EXPECT_EQ(rec[1]->checked, true);
  EXPECT_EQ(rec[2]->checked, false);
  EXPECT_EQ(rec[3]->checked, true);

  // The view "multi" would set the first mark, so its staying false shows that all arguments are
  // decoded before any mark changes.
  auto bad = call_sync("sync_view_menu", {{"view", "multi"}, {"railShown", "yes"}, {"insightsOpen", true}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(rec[0]->checked, false) << "a refused call changes no mark";

  ASSERT_TRUE(call_sync("sync_view_menu", {{"view", "Multi"}, {"railShown", true}, {"insightsOpen", false}}));
  EXPECT_EQ(rec[0]->checked, false) << "comparison is case-sensitive";
  EXPECT_EQ(rec[1]->checked, false);
}

// The second item fails. The first keeps its new mark, as nothing is rolled back, and the third is
// never touched.
TEST(ViewMenuChecks, StopsAtTheFirstFailureKeepingEarlierMarks) {
  ViewMenuItems items;
  auto a = std::make_shared<RecordingItem>(), b = std::make_shared<RecordingItem>(true),
       c = std::make_shared<RecordingItem>(), d = std::make_shared<RecordingItem>();
  items.items = {a, b, c, d};
  auto st = sync_view_menu_checks(items, "multi", true, true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "menu item is gone");
  EXPECT_EQ(a->checked, true);
  EXPECT_FALSE(c->checked.has_value());
}

TEST(LinkTargets, Table) {
  struct Case {
    const char* target;
    const char* url;  // nullptr: refused
  };
  // The target is compared whole against a fixed list, so "../etc" never becomes part of an
  // address. The base already ends in a slash: "refund" is added to it directly, and "website" is
  // the base itself.
  const Case cases[] = {
      {"refund", "https://s.test/refund"},
      {"billing", "https://s.test/billing"},
      {"pricing", "https://s.test/pricing"},
      {"support", "https://s.test/support"},
      {"changelog", "https://s.test/changelog"},
      {"website", "https://s.test/"},
      {"Support", nullptr},
      {"support ", nullptr},
      {"", nullptr},
      {"../etc", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto r = link_target_url("https://s.test/", c.target);
    if (c.url) {
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, c.url);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), std::string("unknown link target: ") + c.target);
    }
  }
}

}  // namespace
}  // namespace vm
