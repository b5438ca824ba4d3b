#include <gtest/gtest.h>

#include "platform/uri.h"

namespace torvane {
namespace {

TEST(Uri, ValidityFollowsTheGrammar) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"https://example.org/a%20b?x=1&y=2#top", true},
      {"http://[::1]:8080/", true},
      {"http://[v1.fe]/", true},
      {"mailto:someone@example.org", true},
      {"https://example.org:/", true},  // an empty port is allowed
      {"urn:isbn:0451450523", true},
      {"https://example.org/a b", false},
      {"https://example.org/[x]", false},
      {"https://example.org/%2", false},
      {"https://example.org/%zz", false},
      {"https://example.org/a#b#c", false},
      {"https://example.org:8o/", false},
      {"https://a@b@example.org/", false},
      {"http://[::1/", false},
      {"1http://example.org/", false},
      {"//example.org/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_uri(c.text), c.valid) << c.text;
}

TEST(Uri, EncodingYieldsAValidUriOrNothing) {
  // Every byte value in every part of an address: the result is valid or absent, never invalid.
  for (int b = 0; b < 256; ++b) {
    const std::string c(1, static_cast<char>(b));
    for (const std::string& text : {"https://" + c + "host/p", "https://host/" + c + "%" + c, "https://host/?q=" + c,
                                    "https://host/#f" + c + "#", "https://u" + c + "@host:1/"}) {
      auto encoded = encode_uri(text);
      if (encoded) {
        EXPECT_TRUE(is_valid_uri(*encoded)) << b << " " << *encoded;
      }
    }
    // Any byte of a path or query can be escaped, so such addresses are never refused.
    for (const std::string& text : {"https://host/" + c + "%" + c, "https://host/?q=" + c})
      EXPECT_TRUE(encode_uri(text)) << b << " " << text;
  }
}

TEST(Uri, HostOfAnAddress) {
  struct Case {
    const char* address;
    const char* host;
  } cases[] = {
      {"https://data.medicaid.gov", "data.medicaid.gov"},
      {"https://mirror.example.org/", "mirror.example.org"},
      {"http://127.0.0.1:8080", "127.0.0.1"},
      {"https://user:secret@mirror.example.org:8443/api", "mirror.example.org"},
      {"https://a@b@mirror.example.org", "mirror.example.org"},  // only the last "@" ends the user information
      {"http://[::1]:8080/x", "[::1]"},
      {"http://user@[fe80::1]", "[fe80::1]"},
      {"http://[::1", ""},
      {"https://mirror.example.org?x=1", "mirror.example.org"},
      {"https://mirror.example.org#top", "mirror.example.org"},
      {"mirror.example.org:8080/path", "mirror.example.org"},  // no scheme: read from the start
      {"https://", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host_of(c.address), c.host) << c.address;
}

TEST(Uri, PathSegmentEscapesWhatCouldLeaveTheSegment) {
  struct Case {
    std::string value;
    const char* encoded;
  } cases[] = {
      {"abc-DEF_123~", "abc-DEF_123~"}, {"../x/y?z", "%2E%2E%2Fx%2Fy%3Fz"}, {"a b#c%d", "a%20b%23c%25d"},
      {"caf\xC3\xA9", "caf%C3%A9"},     {std::string("a\0b", 3), "a%00b"},  {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_path_segment(c.value), c.encoded) << c.value;
}

}  // namespace
}  // namespace torvane
