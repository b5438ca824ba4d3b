#include "platform/uri.h"

#include <algorithm>

namespace torvane {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
bool is_pchar(char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':' || c == '@'; }

bool valid_scheme(std::string_view s) {
  if (s.empty() || !is_alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; });
}

// Every character allowed by `allowed`, or a complete %XX escape.
template <typename Allowed>
bool all_chars(std::string_view s, Allowed allowed) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (i + 2 >= s.size()) return false;
      if (!is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
      i += 2;
    } else if (!allowed(s[i])) {
      return false;
    }
  }
  return true;
}

bool valid_ip_literal(std::string_view inside) {
  if (inside.empty()) return false;
  if (inside[0] == 'v' || inside[0] == 'V') {  // IPvFuture
    size_t dot = inside.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 >= inside.size()) return false;
    if (!std::all_of(inside.begin() + 1, inside.begin() + dot, is_hex)) return false;
    return std::all_of(inside.begin() + dot + 1, inside.end(),
                       [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':'; });
  }
  // IPv6, loosely: hex groups, colons and an optional dotted tail.
  return inside.find(':') != std::string_view::npos &&
         std::all_of(inside.begin(), inside.end(), [](char c) { return is_hex(c) || c == ':' || c == '.'; });
}

bool valid_authority(std::string_view a) {
  size_t at = a.rfind('@');
  if (at != std::string_view::npos) {
    if (!all_chars(a.substr(0, at), [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':'; }))
      return false;
    a.remove_prefix(at + 1);
  }
  std::string_view port;
  if (!a.empty() && a[0] == '[') {
    size_t close = a.find(']');
    if (close == std::string_view::npos || !valid_ip_literal(a.substr(1, close - 1))) return false;
    std::string_view rest = a.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    port = rest.empty() ? rest : rest.substr(1);
  } else {
    size_t colon = a.find(':');
    if (colon != std::string_view::npos) {
      port = a.substr(colon + 1);
      a = a.substr(0, colon);
    }
    if (!all_chars(a, [](char c) { return is_unreserved(c) || is_sub_delim(c); })) return false;
  }
  return std::all_of(port.begin(), port.end(), is_digit);
}

const char HEX[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char c) {
  out += '%';
  out += HEX[c >> 4];
  out += HEX[c & 0x0F];
}

// Copies `part`, percent-encoding whatever `keep` refuses and every "%" that starts no escape.
template <typename Keep>
void encode_part(std::string& out, std::string_view part, Keep keep) {
  for (size_t i = 0; i < part.size(); ++i) {
    char c = part[i];
    if (c == '%' && i + 2 < part.size() && is_hex(part[i + 1]) && is_hex(part[i + 2]))
      out += c;
    else if (c != '%' && keep(c))
      out += c;
    else
      append_escaped(out, static_cast<unsigned char>(c));
  }
}

}  // namespace

bool is_valid_uri(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) return false;
  std::string_view rest = text.substr(colon + 1);
  std::string_view fragment, query;
  bool has_fragment = false, has_query = false;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
    has_fragment = true;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
    has_query = true;
  }
  auto query_char = [](char c) { return is_pchar(c) || c == '/' || c == '?'; };
  if (has_fragment && !all_chars(fragment, query_char)) return false;
  if (has_query && !all_chars(query, query_char)) return false;
  std::string_view path = rest;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (!valid_authority(rest.substr(0, slash))) return false;
    path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return all_chars(path, [](char c) { return is_pchar(c) || c == '/'; });
}

std::string host_of(std::string_view address) {
  if (size_t scheme = address.find("://"); scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
  address = address.substr(0, address.find_first_of("/?#"));
  if (size_t at = address.rfind('@'); at != std::string_view::npos) address.remove_prefix(at + 1);
  if (!address.empty() && address.front() == '[') {
    size_t close = address.find(']');
    return close == std::string_view::npos ? std::string() : std::string(address.substr(0, close + 1));
  }
  return std::string(address.substr(0, address.find(':')));
}

std::string encode_path_segment(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (is_alpha(c) || is_digit(c) || c == '-' || c == '_' || c == '~')
      out += c;
    else
      append_escaped(out, static_cast<unsigned char>(c));
  }
  return out;
}

std::optional<std::string> encode_uri(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) return std::nullopt;
  std::string out(text.substr(0, colon + 1));
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) == "//") {
    out += "//";
    rest.remove_prefix(2);
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // Only the last "@" ends the user information; the others are part of it.
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      encode_part(out, authority.substr(0, at), [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':'; });
      out += '@';
      authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority[0] == '[') {
      out += authority;  // an IP literal is kept as written, and checked below
    } else {
      size_t port = authority.find(':');
      encode_part(out, authority.substr(0, port), [](char c) { return is_unreserved(c) || is_sub_delim(c); });
      if (port != std::string_view::npos) out += authority.substr(port);
    }
  }
  // Path, then query, then fragment; a later "#" belongs to the fragment, escaped.
  size_t hash = rest.find('#');
  std::string_view before = rest.substr(0, hash);
  size_t q = before.find('?');
  encode_part(out, before.substr(0, q), [](char c) { return is_pchar(c) || c == '/'; });
  auto query_char = [](char c) { return is_pchar(c) || c == '/' || c == '?'; };
  if (q != std::string_view::npos) {
    out += '?';
    encode_part(out, before.substr(q + 1), query_char);
  }
  if (hash != std::string_view::npos) {
    out += '#';
    encode_part(out, rest.substr(hash + 1), query_char);
  }
  if (!is_valid_uri(out)) return std::nullopt;
  return out;
}

}  // namespace torvane
