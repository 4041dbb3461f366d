// The credentials, region and endpoint of an S3 object store, read where the
// store's own command-line tools read them: the environment first, then the
// shared credentials and config files of a profile.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/objects/object_name.h"

namespace vorn::objects {

// A secret (a secret access key, a session token): it has no conversion to
// text, and streaming it does not compile, so that it cannot reach a message
// or a log by accident. Its bytes are cleared when it is dropped.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string text) : text_(std::move(text)) {}
  Secret(const Secret&) = default;
  Secret& operator=(const Secret&) = default;
  Secret(Secret&&) noexcept = default;
  Secret& operator=(Secret&&) noexcept = default;
  ~Secret();

  bool empty() const { return text_.empty(); }
  // Compares without showing either side.
  bool Matches(std::string_view text) const { return text_ == text; }
  // The bytes themselves, for the signer alone.
  const std::string& Reveal() const { return text_; }

 private:
  std::string text_;
};

std::ostream& operator<<(std::ostream&, const Secret&) = delete;

struct Credentials {
  std::string access_key_id;
  Secret secret_access_key;
  Secret session_token;  // empty without one
};

// Everything a client of the store needs before its first request.
struct StoreSettings {
  Credentials credentials;
  std::string region;  // us-east-1 when nothing names one
  Endpoint endpoint;   // host empty: the store's own
};

enum class SettingsProblem {
  kNone,
  kNoCredentials,       // neither the environment nor the profile has keys
  kPartialCredentials,  // a key id without its secret, or a secret alone
  kBadEndpoint,         // an endpoint URL that is not http(s)://HOST[:PORT][/]
};

// Reads the settings as the store's tools do, in their order:
//  - credentials: AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and
//    AWS_SESSION_TOKEN; else those of the profile AWS_PROFILE ("default"
//    without it) in the credentials file (AWS_SHARED_CREDENTIALS_FILE, else
//    ~/.aws/credentials), then in the config file (AWS_CONFIG_FILE, else
//    ~/.aws/config; sections "[profile NAME]", and "[default]");
//  - region: AWS_REGION, AWS_DEFAULT_REGION, the profile's region;
//  - endpoint: AWS_ENDPOINT_URL_S3, AWS_ENDPOINT_URL.
// `detail` names what the problem is about (a variable, a file), never a
// secret.
SettingsProblem ReadStoreSettings(StoreSettings& settings, std::string& detail);

// Reads an endpoint URL as the user names it: http:// or https://, a host
// with an optional port, an optional "/" alone after it.
bool ReadEndpointUrl(std::string_view url, Endpoint& endpoint);

}  // namespace vorn::objects
