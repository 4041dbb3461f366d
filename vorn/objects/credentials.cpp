// The store's credentials, region and endpoint, read from the environment
// and the shared credentials and config files, in the order the store's own
// tools read them.
#include "vorn/objects/credentials.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "vorn/objects/joined.h"

namespace vorn::objects {

namespace {

constexpr std::string_view kDefaultProfile = "default";
constexpr std::string_view kDefaultRegion = "us-east-1";

using Section = std::map<std::string, std::string>;

// A variable's value; an empty one counts as not set, as the store's tools
// count it.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string_view Trim(std::string_view text) {
  const std::string_view blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// A file named by a variable (a leading "~/" is the home directory), else
// ~/.aws/NAME; empty where there is no home to look in.
std::string FilePath(const char* variable, std::string_view name) {
  std::optional<std::string> home = Variable("HOME");
  if (std::optional<std::string> named = Variable(variable)) {
    if (named->rfind("~/", 0) == 0) {
      return home ? *home + named->substr(1) : std::string();
    }
    return *named;
  }
  return home ? Joined({*home, "/.aws/", name}) : std::string();
}

// One section of a file of "[section]" headers and "name = value" lines
// ("#" and ";" begin comments). A setting with nothing after its "=" holds
// the indented lines below it (a service's nested settings): those are not
// the section's own. A file that cannot be read has no sections.
std::optional<Section> ReadSection(const std::string& path, std::string_view wanted,
                                   std::string_view also_wanted = {}) {
  if (path.empty()) return std::nullopt;
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::optional<Section> found;
  bool inside = false;
  bool nested = false;
  std::string line;
  while (std::getline(file, line)) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    const bool indented = line.front() == ' ' || line.front() == '\t';
    if (text.front() == '[' && text.back() == ']') {
      std::string_view name = Trim(text.substr(1, text.size() - 2));
      inside = name == wanted || (!also_wanted.empty() && name == also_wanted);
      nested = false;
      if (inside && !found) found.emplace();
      continue;
    }
    if (!inside) continue;
    if (indented && nested) continue;
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    std::string name(Trim(text.substr(0, equals)));
    std::string value(Trim(text.substr(equals + 1)));
    nested = value.empty();
    if (!nested) (*found)[name] = value;
  }
  return found;
}

std::optional<std::string> Setting(const std::optional<Section>& section, const char* name) {
  if (!section) return std::nullopt;
  auto at = section->find(name);
  if (at == section->end() || at->second.empty()) return std::nullopt;
  return at->second;
}

// Keys found together in one place, or a problem: a key id without its
// secret, or a secret without its key id.
SettingsProblem TakeKeys(std::optional<std::string> id, std::optional<std::string> secret,
                         std::optional<std::string> token, Credentials& credentials, bool& found) {
  found = false;
  if (!id && !secret) return SettingsProblem::kNone;
  if (!id || !secret) return SettingsProblem::kPartialCredentials;
  credentials.access_key_id = *id;
  credentials.secret_access_key = Secret(std::move(*secret));
  credentials.session_token = Secret(token ? std::move(*token) : std::string());
  found = true;
  return SettingsProblem::kNone;
}

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

Secret::~Secret() {
  // Overwrite the bytes before the string gives its memory back.
  volatile char* bytes = text_.data();
  for (std::size_t i = 0; i < text_.size(); ++i) bytes[i] = 0;
}

bool ReadEndpointUrl(std::string_view url, Endpoint& endpoint) {
  std::string scheme;
  std::string_view rest;
  for (std::string_view candidate : {std::string_view("https"), std::string_view("http")}) {
    std::string prefix = Joined({candidate, "://"});
    if (url.substr(0, prefix.size()) == prefix) {
      scheme = std::string(candidate);
      rest = url.substr(prefix.size());
      break;
    }
  }
  if (scheme.empty()) return false;
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // HOST, [IPV6], either with :PORT.
  std::string_view host = rest;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : rest.substr(1, close - 1)) {
      if (!(IsHostCharacter(c) || c == ':')) return false;
    }
    host = rest.substr(0, close + 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
      if (port.empty()) return false;
    }
  } else {
    std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (host.empty()) return false;
    for (char c : host) {
      if (!IsHostCharacter(c)) return false;
    }
  }
  if (port.size() > 5) return false;
  unsigned number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (!port.empty() && (number == 0 || number > 65535)) return false;
  endpoint.scheme = scheme;
  endpoint.host = std::string(host);
  // The port a scheme has anyway is left out: the Host header a client sends
  // leaves it out, and the signature covers that header.
  const unsigned default_port = scheme == "https" ? 443 : 80;
  if (!port.empty() && number != default_port) endpoint.host = Joined({endpoint.host, ":", port});
  return true;
}

SettingsProblem ReadStoreSettings(StoreSettings& settings, std::string& detail) {
  detail.clear();
  const std::string profile = Variable("AWS_PROFILE").value_or(std::string(kDefaultProfile));
  const std::string credentials_path = FilePath("AWS_SHARED_CREDENTIALS_FILE", "credentials");
  const std::string config_path = FilePath("AWS_CONFIG_FILE", "config");
  // The credentials file names a profile's section by the profile's name; the
  // config file by "profile NAME", but "default" alone for the default.
  const std::optional<Section> in_credentials = ReadSection(credentials_path, profile);
  const std::optional<Section> in_config =
      profile == kDefaultProfile ? ReadSection(config_path, "default", "profile default")
                                 : ReadSection(config_path, Joined({"profile ", profile}));

  StoreSettings read;
  bool found = false;
  SettingsProblem problem =
      TakeKeys(Variable("AWS_ACCESS_KEY_ID"), Variable("AWS_SECRET_ACCESS_KEY"),
               Variable("AWS_SESSION_TOKEN"), read.credentials, found);
  if (problem != SettingsProblem::kNone) {
    detail = "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY";
    return problem;
  }
  const std::pair<const std::optional<Section>*, const std::string*> files[] = {
      {&in_credentials, &credentials_path}, {&in_config, &config_path}};
  for (const auto& [section, path] : files) {
    if (found) break;
    problem =
        TakeKeys(Setting(*section, "aws_access_key_id"), Setting(*section, "aws_secret_access_key"),
                 Setting(*section, "aws_session_token"), read.credentials, found);
    if (problem != SettingsProblem::kNone) {
      detail = *path;
      return problem;
    }
  }
  if (!found) {
    detail = profile;
    return SettingsProblem::kNoCredentials;
  }

  // The credentials file's settings of a profile stand before its config's.
  std::optional<std::string> region = Variable("AWS_REGION");
  if (!region) region = Variable("AWS_DEFAULT_REGION");
  if (!region) region = Setting(in_credentials, "region");
  if (!region) region = Setting(in_config, "region");
  read.region = region.value_or(std::string(kDefaultRegion));

  const std::optional<std::string> ignore = Variable("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS");
  if (!ignore || *ignore != "true") {
    for (const char* name : {"AWS_ENDPOINT_URL_S3", "AWS_ENDPOINT_URL"}) {
      std::optional<std::string> url = Variable(name);
      if (!url) continue;
      if (!ReadEndpointUrl(*url, read.endpoint)) {
        detail = name;
        return SettingsProblem::kBadEndpoint;
      }
      break;
    }
  }
  settings = std::move(read);
  return SettingsProblem::kNone;
}

}  // namespace vorn::objects
