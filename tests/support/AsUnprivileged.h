#pragma once
// Root may open any file, so a test that is to meet a refusal lets a user
// without root's rights try: this process when it is not root's, else a child
// process that has given root up.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orv::test {

struct TProbeRun {
  std::optional<std::string> findings;  // what the probe returned, or what became of its child process
  std::string whyNot;                   // no findings: why no user without root's rights could try
};

// Runs `probe` here when this process is not root's. As root it runs in a
// child process that has become the user nobody (uid and gid 65534 where there
// is no such user), with no other group, and its findings come back through a
// pipe. GoogleTest does not see what happens in the child, so the probe puts
// what it found into words and the caller checks them. `directory` holds what
// the probe opens: a user who cannot search it would be refused for that.
TProbeRun AsUnprivileged(const std::filesystem::path& directory, const std::function<std::string()>& probe);

// Whether the user that AsUnprivileged lets try belongs to the group `gid`.
bool UnprivilegedIsInGroup(gid_t gid);

// Gives `directory` and what it holds to the user that AsUnprivileged makes
// of root, so that only the modes decide what that user may read. Root only.
void GiveToUnprivileged(const std::filesystem::path& directory);

}  // namespace orv::test
