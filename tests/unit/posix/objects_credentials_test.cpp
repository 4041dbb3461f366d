// The store's settings read as its own tools read them: the environment
// before the profile's files, the credentials file before the config file,
// the region's and the endpoint's variables in their order. Each case runs
// with a home of its own and every variable the reader looks at cleared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "fileio_test_dir.h"
#include "vorn/objects/credentials.h"

namespace vorn::objects {
namespace {

// A secret neither streams nor turns into text.
template <typename T>
concept Streamable = requires(std::ostream& out, const T& value) {
  // The concept holds only when this expression compiles for T, so the first assertion below turns
  // an added stream operator for Secret into a build error, not a failing run.
  out << value;
};
static_assert(!Streamable<Secret>);
static_assert(!std::is_convertible_v<Secret, std::string>);
// Needed beside the std::string check: std::string takes a string_view only through an explicit
// constructor, so a conversion to string_view alone would leave that assertion passing.
static_assert(!std::is_convertible_v<Secret, std::string_view>);

// SetUp, Environment and TearDown all walk this one list. A variable that a case sets but that is
// not listed here would be neither cleared before the next case nor restored at the end, so add it
// here first.
const char* const kVariables[] = {
    "HOME",
    "AWS_ACCESS_KEY_ID",
    "AWS_SECRET_ACCESS_KEY",
    "AWS_SESSION_TOKEN",
    "AWS_PROFILE",
    "AWS_SHARED_CREDENTIALS_FILE",
    "AWS_CONFIG_FILE",
    "AWS_REGION",
    "AWS_DEFAULT_REGION",
    "AWS_ENDPOINT_URL_S3",
    "AWS_ENDPOINT_URL",
    "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS",
};

// The default keys differ from those in kConfigFile, so the key id a test gets back tells which
// file answered. Spacing around "=" varies on purpose, and [half] has an id without a secret to
// bring out kPartialCredentials.
constexpr const char* kCredentialsFile =
    "# the keys of two profiles and a half\n"
    "[default]\n"
    "aws_access_key_id = FILEDEFAULT\n"
    "aws_secret_access_key = file-default-secret\n"
    "\n"
    "[work]\n"
    "aws_access_key_id=WORK\n"
    "aws_secret_access_key=work-secret\n"
    "aws_session_token = work-token\n"
    "[half]\n"
    "aws_access_key_id = HALF\n";

// Holds near misses for the work profile's region: the indented one under "s3 =" and the one in a
// bare [work] section must both lose to ap-south-1. The configonly profile has no region, which is
// how its case arrives at us-east-1.
constexpr const char* kConfigFile =
    "[default]\n"
    "region = eu-west-2\n"
    "aws_access_key_id = CONFIGDEFAULT\n"
    "aws_secret_access_key = config-default-secret\n"
    "; a profile's section is named with \"profile\" here\n"
    "[profile work]\n"
    "region = ap-south-1\n"
    "s3 =\n"
    "  region = nested-not-the-profiles\n"
    "[profile configonly]\n"
    "aws_access_key_id = CONFIGONLY\n"
    "aws_secret_access_key = config-secret\n"
    "[work]\n"
    "region = not-a-profile-in-config\n";

class ObjectsCredentials : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      // The value is copied into saved_ before unsetenv, as the pointer from getenv need not stay
      // valid once the environment changes. A variable that was unset gets no entry, while one set
      // to empty text does.
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
    dir_.Write("home/.aws/credentials", kCredentialsFile);
    dir_.Write("home/.aws/config", kConfigFile);
    // These two files are reached only when a case points the file variables at them; their key
    // id, secret and region occur nowhere else, so a match proves the variables were followed.
    dir_.Write("other/credentials",
               "[default]\naws_access_key_id=OTHER\naws_secret_access_key=o\n");
    dir_.Write("other/config", "[default]\nregion=sa-east-1\n");
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      auto at = saved_.find(name);
      // No entry means the variable was unset before the test, so it is unset again rather than
      // left with the last case's value.
      if (at != saved_.end()) {
        setenv(name, at->second.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

  // The variables of one case, the rest cleared; "HOME" is the test's home
  // unless the case names its own ("" leaves it unset).
  void Environment(const std::map<std::string, std::string>& variables) {
    // Clearing comes first so that nothing from the previous case in the loop survives; HOME is
    // then set before the case's own variables, which may replace or remove it.
    for (const char* name : kVariables) unsetenv(name);
    setenv("HOME", (dir_ / "home").c_str(), 1);
    for (const auto& [name, value] : variables) {
      std::string expanded = value;
      // The test directory's path is known only at run time, so the tables write it as "@/":
      // "@/other/config" becomes dir_ / "other/config". A "~/" value passes through unchanged,
      // since expanding it is the reader's work.
      if (expanded.rfind("@/", 0) == 0) expanded = dir_ / expanded.substr(2);
      if (name == "HOME" && value.empty()) {
        unsetenv("HOME");
      } else {
        // The 1 lets a case's value replace one already set, which HOME is by now. An empty value
        // for any other variable is really set as empty, which the case "an empty variable counts
        // as unset" depends on.
        setenv(name.c_str(), expanded.c_str(), 1);
      }
    }
  }

  testing::TestDir dir_;
  std::map<std::string, std::string> saved_;
};

TEST_F(ObjectsCredentials, FollowsTheToolsOrder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    const char* key_id;
    const char* secret;
    const char* token;  // "" for none
    const char* region;
  };
  // Keys and region are settled separately: with the environment's keys and AWS_PROFILE=work, the
  // keys are ENV's but the region is still work's ap-south-1.
  const Case cases[] = {
      {"the default profile's files", {}, "FILEDEFAULT", "file-default-secret", "", "eu-west-2"},
      {"the environment's keys before the files",
       {{"AWS_ACCESS_KEY_ID", "ENV"}, {"AWS_SECRET_ACCESS_KEY", "env-secret"}},
       "ENV",
       "env-secret",
       "",
       "eu-west-2"},
      {"the environment's session token",
       {{"AWS_ACCESS_KEY_ID", "ENV"},
        {"AWS_SECRET_ACCESS_KEY", "env-secret"},
        {"AWS_SESSION_TOKEN", "env-token"},
        {"AWS_PROFILE", "work"}},
       "ENV",
       "env-secret",
       "env-token",
       "ap-south-1"},
      {"an empty variable counts as unset",
       {{"AWS_ACCESS_KEY_ID", ""}, {"AWS_SECRET_ACCESS_KEY", ""}, {"AWS_PROFILE", ""}},
       "FILEDEFAULT",
       "file-default-secret",
       "",
       "eu-west-2"},
      {"a named profile, its token, its region and not a nested one",
       {{"AWS_PROFILE", "work"}},
       "WORK",
       "work-secret",
       "work-token",
       "ap-south-1"},
      {"keys in the config file alone",
       {{"AWS_PROFILE", "configonly"}},
       "CONFIGONLY",
       "config-secret",
       "",
       "us-east-1"},
      {"AWS_DEFAULT_REGION before the profile's",
       {{"AWS_DEFAULT_REGION", "us-west-1"}},
       "FILEDEFAULT",
       "file-default-secret",
       "",
       "us-west-1"},
      {"AWS_REGION before AWS_DEFAULT_REGION",
       {{"AWS_REGION", "ca-central-1"}, {"AWS_DEFAULT_REGION", "us-west-1"}},
       "FILEDEFAULT",
       "file-default-secret",
       "",
       "ca-central-1"},
      {"files named by their variables",
       {{"AWS_SHARED_CREDENTIALS_FILE", "@/other/credentials"},
        {"AWS_CONFIG_FILE", "@/other/config"}},
       "OTHER",
       "o",
       "",
       "sa-east-1"},
      {"a file named from the home directory",
       {{"AWS_SHARED_CREDENTIALS_FILE", "~/.aws/credentials"}, {"AWS_PROFILE", "work"}},
       "WORK",
       "work-secret",
       "work-token",
       "ap-south-1"},
  };
  for (const Case& c : cases) {
    Environment(c.variables);
    // Made afresh for each case, so a field the reader fails to fill cannot pass with the previous
    // case's value.
    StoreSettings settings;
    std::string detail;
    // ASSERT ends the whole test at the first case that fails to read, because the fields compared
    // below mean nothing without a successful read.
    ASSERT_EQ(ReadStoreSettings(settings, detail), SettingsProblem::kNone) << c.name;
    EXPECT_EQ(settings.credentials.access_key_id, c.key_id) << c.name;
    // Secrets are compared, never shown.
    EXPECT_TRUE(settings.credentials.secret_access_key.Matches(c.secret)) << c.name;
    // A case without a token expects "" to match, so a token left over from another source, such
    // as the profile's beside the environment's keys, shows up here.
    EXPECT_TRUE(settings.credentials.session_token.Matches(c.token)) << c.name;
    EXPECT_EQ(settings.region, c.region) << c.name;
    // No case in this table names an endpoint, so the host must stay empty, which stands for the
    // store's own.
    EXPECT_TRUE(settings.endpoint.host.empty()) << c.name;
  }
}

TEST_F(ObjectsCredentials, SaysWhatIsMissing) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    SettingsProblem problem;
    const char* detail;
  };
  // Half a pair of keys ends the search: with only AWS_ACCESS_KEY_ID set, the result is
  // kPartialCredentials although the default profile in the files is complete. Likewise a bad
  // AWS_ENDPOINT_URL_S3 is reported even with a good AWS_ENDPOINT_URL beside it.
  const Case cases[] = {
      {"a key id alone",
       {{"AWS_ACCESS_KEY_ID", "ENV"}},
       SettingsProblem::kPartialCredentials,
       "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY"},
      {"a secret alone",
       {{"AWS_SECRET_ACCESS_KEY", "s"}},
       SettingsProblem::kPartialCredentials,
       "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY"},
      {"a profile with half its keys",
       {{"AWS_PROFILE", "half"}},
       SettingsProblem::kPartialCredentials,
       "@/home/.aws/credentials"},
      {"a profile nowhere",
       {{"AWS_PROFILE", "nowhere"}},
       SettingsProblem::kNoCredentials,
       "nowhere"},
      {"no home and no variables", {{"HOME", ""}}, SettingsProblem::kNoCredentials, "default"},
      {"files that are not there",
       {{"AWS_SHARED_CREDENTIALS_FILE", "@/none/c"}, {"AWS_CONFIG_FILE", "@/none/k"}},
       SettingsProblem::kNoCredentials,
       "default"},
      {"an endpoint that is not a URL",
       {{"AWS_ENDPOINT_URL", "localhost:5000"}},
       SettingsProblem::kBadEndpoint,
       "AWS_ENDPOINT_URL"},
      {"the store's endpoint before the general one, bad",
       {{"AWS_ENDPOINT_URL_S3", "ftp://h"}, {"AWS_ENDPOINT_URL", "http://good"}},
       SettingsProblem::kBadEndpoint,
       "AWS_ENDPOINT_URL_S3"},
  };
  for (const Case& c : cases) {
    Environment(c.variables);
    StoreSettings settings;
    // A marker no reader would produce; finding it unchanged after the call shows that a failed
    // read leaves the region alone.
    settings.region = "untouched";
    std::string detail;
    EXPECT_EQ(ReadStoreSettings(settings, detail), c.problem) << c.name;
    std::string expected = c.detail;
    // Same "@/" rule as in Environment, since the detail for a half-filled profile is the full
    // path of its credentials file. Other details are variable names or a profile's name and are
    // compared as they stand.
    if (expected.rfind("@/", 0) == 0) expected = dir_ / expected.substr(2);
    EXPECT_EQ(detail, expected) << c.name;
    EXPECT_EQ(settings.region, "untouched") << c.name;
  }
}

TEST_F(ObjectsCredentials, TakesTheEndpointTheUserNames) {
  struct Case {
    std::map<std::string, std::string> variables;
    const char* scheme;
    const char* host;  // "" for the store's own
  };
  // The keys come from the default profile here, so only the endpoint varies. In the last case the
  // ignore variable set to "true" drops the named URL, giving https and an empty host.
  const Case cases[] = {
      {{{"AWS_ENDPOINT_URL", "http://localhost:5000"}}, "http", "localhost:5000"},
      {{{"AWS_ENDPOINT_URL_S3", "https://s3.store.example/"},
        {"AWS_ENDPOINT_URL", "http://localhost:5000"}},
       "https",
       "s3.store.example"},
      {{{"AWS_ENDPOINT_URL", "http://localhost:5000"},
        {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "true"}},
       "https",
       ""},
  };
  for (const Case& c : cases) {
    Environment(c.variables);
    StoreSettings settings;
    std::string detail;
    ASSERT_EQ(ReadStoreSettings(settings, detail), SettingsProblem::kNone);
    EXPECT_EQ(settings.endpoint.scheme, c.scheme);
    EXPECT_EQ(settings.endpoint.host, c.host);
  }
}

TEST(ObjectsEndpointUrl, ReadsSchemeHostAndPort) {
  struct Case {
    const char* url;
    bool good;
    const char* scheme;
    const char* host;
  };
  // A port equal to the scheme's default is dropped from the host: 443 under https, 80 under http,
  // while 8443 under http stays. Ports 0 and 99999 lie outside 1 to 65535 and are refused, as are
  // an empty port, a path beyond "/", a user part, a query and an unclosed bracket.
  const Case cases[] = {
      {"http://localhost:5000", true, "http", "localhost:5000"},
      {"https://s3.example.com/", true, "https", "s3.example.com"},
      {"https://s3.example.com:443", true, "https", "s3.example.com"},  // the Host header's form
      {"http://127.0.0.1:80", true, "http", "127.0.0.1"},
      {"http://127.0.0.1:8443", true, "http", "127.0.0.1:8443"},
      {"http://[::1]:9000", true, "http", "[::1]:9000"},
      {"localhost:5000", false, "", ""},
      {"ftp://host", false, "", ""},
      {"http://", false, "", ""},
      {"http://host:", false, "", ""},
      {"http://host:99999", false, "", ""},
      {"http://host:0", false, "", ""},
      {"http://host/path", false, "", ""},
      {"http://user@host", false, "", ""},
      {"http://host?x=1", false, "", ""},
      {"http://[::1", false, "", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that a refused URL can be seen to leave the host as it was.
    Endpoint endpoint{"untouched", "untouched"};
    EXPECT_EQ(ReadEndpointUrl(c.url, endpoint), c.good) << c.url;
    if (c.good) {
      EXPECT_EQ(endpoint.scheme, c.scheme) << c.url;
      EXPECT_EQ(endpoint.host, c.host) << c.url;
    } else {
      EXPECT_EQ(endpoint.host, "untouched") << c.url;
    }
  }
}

}  // namespace
}  // namespace vorn::objects
