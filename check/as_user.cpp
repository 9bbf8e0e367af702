/*
 * Runs check_node() in this process when the named user is already the effective one; otherwise,
 * as root, in a forked child that takes on that user's identity. The child sends its findings as
 * lines through a pipe. The parent reads them to the end, reaps the child and rebuilds the
 * findings only if it exited with 0.
 */
#include "check/as_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veskar::check {

namespace {

// A finding a line: its verdict's digit and its text, which holds no line
// end.
void send(int out, const std::vector<Finding>& findings) {
  std::string text;
  // received() takes exactly one character as the verdict, so its value must stay between 0 and 9.
  for (const Finding& finding : findings) text += std::to_string(static_cast<int>(finding.verdict)) + finding.text + "\n";
  for (std::size_t at = 0; at < text.size();) {
    ssize_t put = ::write(out, text.data() + at, text.size() - at);
    if (put <= 0) ::_exit(1);
    at += static_cast<std::size_t>(put);
  }
}

std::vector<Finding> received(const std::string& text) {
  std::vector<Finding> findings;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    findings.push_back({static_cast<Verdict>(text[at] - '0'), text.substr(at + 1, end - at - 1)});
    at = end + 1;
  }
  return findings;
}

bool become(const struct passwd& user) {
  // The groups go first: once the user ID is no longer root's, the process may not change them.
  // The real IDs are set too, since access() judges by those.
  return ::initgroups(user.pw_name, user.pw_gid) == 0 && ::setresgid(user.pw_gid, user.pw_gid, user.pw_gid) == 0 &&
         ::setresuid(user.pw_uid, user.pw_uid, user.pw_uid) == 0;
}

}  // namespace

bool check_node_as(const std::string& user, const NodeQuestion& question, std::vector<Finding>& findings,
                   std::string& trouble) {
  struct passwd* entry = ::getpwnam(user.c_str());
  if (entry == nullptr) {
    trouble = "there is no user '" + user + "'";
    return false;
  }
  if (entry->pw_uid == ::geteuid()) {
    findings = check_node(question);
    return true;
  }
  if (::geteuid() != 0) {
    trouble = "only root can judge the node as another user ('" + user + "')";
    return false;
  }
  struct passwd who = *entry;
  int ends[2];
  if (::pipe(ends) != 0) {
    trouble = std::strerror(errno);
    return false;
  }
  pid_t child = ::fork();
  if (child < 0) {
    trouble = std::strerror(errno);
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (child == 0) {
    ::close(ends[0]);
    if (!become(who)) ::_exit(3);
    send(ends[1], check_node(question));
    ::_exit(0);
  }
  ::close(ends[1]);
  // Read to the end before waiting: a child with more findings than the pipe holds would block in
  // write() while the parent waited for it.
  std::string text;
  char block[4096];
  ssize_t got;
  while ((got = ::read(ends[0], block, sizeof block)) > 0) text.append(block, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    trouble = "cannot become the user '" + user + "'";
    return false;
  }
  findings = received(text);
  return true;
}

}  // namespace veskar::check
