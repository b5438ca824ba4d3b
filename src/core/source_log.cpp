#include "core/source_log.h"

#include <cstdio>
#include <cstdlib>

namespace torvane {

std::string utc_offset_text(const std::tm& when) {
  // A moment read from a clock that knows its zone carries the zone's name; one built by hand does not.
  if (!when.tm_zone) return "";
  const long offset = when.tm_gmtoff;
  const long minutes = std::labs(offset) / 60;
  char text[24];
  std::snprintf(text, sizeof text, "UTC%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
  return text;
}

bool set_utc_offset(std::tm& when, const std::string& offset) {
  int hours = 0, minutes = 0;
  char sign = 0, rest = 0;
  if (offset.size() != 9 || std::sscanf(offset.c_str(), "UTC%c%2d:%2d%c", &sign, &hours, &minutes, &rest) != 3 ||
      (sign != '+' && sign != '-') || hours > 23 || minutes > 59 || hours < 0 || minutes < 0)
    return false;
  when.tm_gmtoff = (sign == '-' ? -1 : 1) * (hours * 3600L + minutes * 60L);
  // Only the offset is known, not the zone's name: the name marks the offset as known.
  when.tm_zone = "UTC";
  return true;
}

std::string timestamp_with_zone(const std::tm& when) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
                when.tm_hour, when.tm_min, when.tm_sec);
  const std::string zone = utc_offset_text(when);
  return zone.empty() ? std::string(text) : std::string(text) + " " + zone;
}

std::string public_query_url(const std::string& public_base, const std::string& path, const QueryParams& params) {
  QueryParams shown;
  for (const auto& param : params)
    if (param.first != "api_key") shown.push_back(param);
  const std::string query = encode_query(shown);
  return public_base + path + (query.empty() ? "" : "?" + query);
}

SourceQuery source_query(std::string source, std::string query, const std::tm& asked_at) {
  SourceQuery out;
  out.source = std::move(source);
  out.query = std::move(query);
  out.retrieved_at = timestamp_with_zone(asked_at);
  return out;
}

void note_source_query(const std::shared_ptr<SourceLog>& log, SourceQuery query) {
  if (log) log->push_back(std::move(query));
}

}  // namespace torvane
