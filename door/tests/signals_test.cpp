// veskar-door's signal set-up, in child processes of their own: which
// signals it catches, which stay as whoever started it left them, and what
// the door and veskar's runs get.
#include "door/signals.h"

#include <gtest/gtest.h>

#include <map>

#include "door/tests/door_support.h"

namespace veskar::door {
namespace {

using veskar::door::testing::in_child;
using veskar::door::testing::put;

const std::map<int, std::string> kNames = {{SIGHUP, "HUP"}, {SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGPIPE, "PIPE"}};

// "HUP=caught INT=ignored ..." for the signals named, as this process has
// them, and "blocked" after each one that the mask holds.
std::string dispositions() {
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, nullptr, &mask);
  std::string text;
  for (const auto& [number, name] : kNames) {
    struct sigaction now;
    ::sigaction(number, nullptr, &now);
    text += name + "=";
    text += now.sa_handler == SIG_IGN ? "ignored" : now.sa_handler == SIG_DFL ? "default" : "caught";
    if (sigismember(&mask, number) == 1) text += ",blocked";
    text += " ";
  }
  return text;
}

// Each signal ignored or at its default when veskar-door starts: what
// veskar-door itself, the door and a run of veskar then have.
TEST(CatchSignals, IgnoredStaysIgnoredAndVeskarIgnoresTheCaughtOnes) {
  struct Row {
    std::vector<int> ignored_at_start;
    std::string own, door, veskar;
  };
  const Row rows[] = {
      {{},
       "HUP=caught,blocked INT=caught,blocked PIPE=ignored TERM=caught,blocked ",
       "HUP=default INT=default PIPE=default TERM=default ",
       "HUP=ignored INT=ignored PIPE=ignored TERM=ignored "},
      {{SIGHUP},  // nohup
       "HUP=ignored,blocked INT=caught,blocked PIPE=ignored TERM=caught,blocked ",
       "HUP=ignored INT=default PIPE=default TERM=default ",
       "HUP=ignored INT=ignored PIPE=ignored TERM=ignored "},
      {{SIGINT, SIGPIPE},  // a background job of a shell without job control
       "HUP=caught,blocked INT=ignored,blocked PIPE=ignored TERM=caught,blocked ",
       "HUP=default INT=ignored PIPE=ignored TERM=default ",
       "HUP=ignored INT=ignored PIPE=ignored TERM=ignored "},
  };
  for (const Row& row : rows) {
    std::string seen = in_child([&](int out) {
      for (int number : row.ignored_at_start) ::signal(number, SIG_IGN);
      SignalState state;
      block_signals(state);
      catch_signals(state);
      put(out, dispositions() + "|");
      for (bool door : {true, false}) {
        put(out, in_child([&](int inner) {
              child_signals(state, door);
              put(inner, dispositions());
            }) + "|");
      }
    });
    EXPECT_EQ(seen, row.own + "|" + row.door + "|" + row.veskar + "|");
  }
}

// A caught signal that arrives while a child runs is passed on to it, and
// is the one that veskar-door reports.
TEST(WaitFor, PassesACaughtSignalOnToTheChild) {
  int status = 0;
  std::string seen = in_child(
      [](int out) {
        SignalState state;
        block_signals(state);
        catch_signals(state);
        pid_t child = ::fork();
        if (child == 0) {
          child_signals(state, true);
          ::pause();
          ::_exit(0);
        }
        ::kill(::getpid(), SIGTERM);  // blocked: it waits for the wait
        int child_status = wait_for(child, state, true);
        put(out, std::to_string(child_status) + " " + std::to_string(first_signal()));
      },
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "143 " + std::to_string(SIGTERM));
}

}  // namespace
}  // namespace veskar::door
