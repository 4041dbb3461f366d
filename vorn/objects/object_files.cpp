// What every object call shares: the names as the store is asked for them,
// the run's one client of the store, and the failure behind the last file
// error, kept for the report.
#include "vorn/objects/object_files.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/host.h"
#include "vorn/objects/credentials.h"
#include "vorn/objects/joined.h"

namespace vorn::objects {
namespace {

std::mutex failure_lock;
std::string last_failure;

std::string NameProblemText(NameProblem problem) {
  switch (problem) {
    case NameProblem::kNoBucket:
      return "the name gives no bucket";
    case NameProblem::kBadBucket:
      return "the bucket's name breaks the store's rules for bucket names";
    case NameProblem::kKeyTooLong:
      return "the key is longer than 1024 bytes";
    case NameProblem::kKeyNotUtf8:
      return "the key is not UTF-8 without control characters";
    default:
      return "the name is not an object's name";
  }
}

std::string SettingsProblemText(SettingsProblem problem, const std::string& detail) {
  switch (problem) {
    case SettingsProblem::kNoCredentials:
      return "No credentials for the object store were found (" + detail + ")";
    case SettingsProblem::kPartialCredentials:
      return "The object store's credentials are incomplete (" + detail + ")";
    default:
      return "The object store's endpoint cannot be read (" + detail + ")";
  }
}

struct Client {
  std::once_flag made;
  std::unique_ptr<S3Client> client;
  int16_t error = 0;
};

Client& TheClient() {
  static Client client;
  return client;
}

}  // namespace

std::string ObjectSpelling(std::string_view name) {
  std::string spelled = TypedSpelling(name);
  std::replace(spelled.begin(), spelled.end(), '\\', '/');
  return spelled;
}

bool ObjectOfName(std::string_view name, ObjectName& object, int16_t& error) {
  if (!IsObjectName(name)) return false;
  std::string spelled = ObjectSpelling(name);
  // The scheme is read whatever its case; the rest as spelled.
  spelled.replace(0, kObjectScheme.size(), kObjectScheme);
  NameProblem problem = ReadObjectName(spelled, object);
  error = 0;
  if (problem != NameProblem::kNone) {
    error = kPathNotFound;
    NoteStoreProblem(Joined({spelled, ": ", NameProblemText(problem)}));
  }
  return true;
}

S3Client* Store(int16_t& error) {
  Client& c = TheClient();
  std::call_once(c.made, [&c] {
    StoreSettings settings;
    std::string detail;
    SettingsProblem problem = ReadStoreSettings(settings, detail);
    if (problem == SettingsProblem::kNone) {
      c.client = std::make_unique<S3Client>(std::move(settings));
      return;
    }
    c.error = problem == SettingsProblem::kBadEndpoint ? kPathNotFound : kAccessDenied;
    NoteStoreProblem(SettingsProblemText(problem, detail));
  });
  error = c.error;
  return c.client.get();
}

void NoteStoreFailure(const StoreOutcome& outcome) {
  std::string text =
      outcome.code.empty() ? outcome.message : Joined({outcome.code, ": ", outcome.message});
  if (text.empty()) text = "HTTP status " + std::to_string(outcome.status);
  NoteStoreProblem("The object store answered: " + text);
}

void NoteStoreProblem(std::string text) {
  std::lock_guard<std::mutex> hold(failure_lock);
  last_failure = std::move(text);
}

std::string TakeStoreFailure() {
  std::lock_guard<std::mutex> hold(failure_lock);
  return std::exchange(last_failure, std::string());
}

}  // namespace vorn::objects
