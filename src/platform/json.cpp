#include "platform/json.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/unicode.h"

namespace torvane {

namespace {

// Deepest nesting of arrays and objects in the text, counted outside strings; stops counting
// once past the limit. Cheap next to the parse, and it keeps a hostile answer from building a
// value that every later walk (copy, dump, compare) would recurse through.
size_t nesting_depth(std::string_view text, size_t stop_after) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > stop_after) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::optional<Json> parse_json(std::string_view text, std::string* error) {
  if (nesting_depth(text, MAX_JSON_DEPTH) > MAX_JSON_DEPTH) {
    if (error) *error = "nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
    return std::nullopt;
  }
  // The library's own messages quote the bytes it stopped at (outside text, maybe not UTF-8)
  // and its error codes; callers print our words instead.
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    if (error) {
      if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        *error = "empty text";
      else if (e.byte > text.size())
        *error = "cut off after byte " + std::to_string(text.size());
      else
        *error = "syntax error at byte " + std::to_string(e.byte);
    }
  } catch (const Json::out_of_range&) {
    if (error) *error = "a number out of range";
  } catch (const std::exception&) {
    if (error) *error = "unreadable";
  }
  return std::nullopt;
}

std::string exception_text(const std::exception& error) {
  if (dynamic_cast<const Json::parse_error*>(&error)) return "not valid JSON";
  if (dynamic_cast<const Json::type_error*>(&error)) return "a JSON value of an unexpected type";
  if (dynamic_cast<const Json::out_of_range*>(&error)) return "a JSON value out of range";
  if (dynamic_cast<const Json::exception*>(&error)) return "an unexpected JSON value";
  return error.what();
}

namespace {

void write_escaped_string(std::string& out, const std::string& raw) {
  std::string text = sanitize_utf8(raw);
  out += '"';
  char buffer[16];
  for (char32_t cp : decode_utf8(text)) {
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0xFFFF)) {
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(cp));
          out += buffer;
        } else if (cp > 0xFFFF) {
          char32_t v = cp - 0x10000;
          std::snprintf(buffer, sizeof buffer, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (v >> 10)),
                        static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
          out += buffer;
        } else {
          out += static_cast<char>(cp);
        }
    }
  }
  out += '"';
}

void write_protocol(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        write_escaped_string(out, it.key());
        out += ": ";
        write_protocol(out, it.value());
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        write_protocol(out, item);
      }
      out += ']';
      break;
    }
    case Json::value_t::string: write_escaped_string(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::number_float: {
      double d = value.get<double>();
      if (!std::isfinite(d)) {
        out += "null";
      } else {
        out += value.dump();
      }
      break;
    }
    default: out += value.dump();
  }
}

}  // namespace

std::string dump_protocol_json(const Json& value) {
  std::string out;
  write_protocol(out, value);
  return out;
}

std::string dump_pretty_json(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(std::string(key));
  if (it == object.end()) return nullptr;
  return &*it;
}

std::string string_member(const Json& object, std::string_view key, const std::string& fallback) {
  const Json* m = member(object, key);
  if (!m || !m->is_string()) return fallback;
  return m->get<std::string>();
}

Json list_member(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  if (!m || !m->is_array()) return Json::array();
  return *m;
}

std::vector<std::string> string_items(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  for (const auto& item : list_member(object, key))
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

Json object_member(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  if (!m || !m->is_object()) return Json::object();
  return *m;
}

long long integer_member(const Json& object, std::string_view key, long long fallback) {
  const Json* m = member(object, key);
  if (!m) return fallback;
  // Unsigned first: nlohmann counts an unsigned number as an integer too, and reading one above
  // the signed range as long long would wrap it into a negative count.
  if (m->is_number_unsigned()) {
    auto u = m->get<unsigned long long>();
    return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
               ? std::numeric_limits<long long>::max()
               : static_cast<long long>(u);
  }
  if (m->is_number_integer()) return m->get<long long>();
  if (m->is_number_float()) {
    double d = m->get<double>();
    if (!std::isfinite(d)) return fallback;
    if (d >= 9.2e18) return std::numeric_limits<long long>::max();
    if (d <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
  }
  if (m->is_string()) {
    try {
      size_t used = 0;
      const std::string& s = m->get_ref<const std::string&>();
      long long v = std::stoll(s, &used);
      if (used == s.size()) return v;
    } catch (...) {
    }
  }
  return fallback;
}

}  // namespace torvane
