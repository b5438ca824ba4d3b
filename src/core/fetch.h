#pragma once
// The one path from a request to a value: send through the run's client, classify, read the body.
// Every source, the registry and the model client fetch through it and keep their own wording.
#include <string>

#include "core/context.h"
#include "core/result.h"
#include "platform/json.h"

namespace torvane {

/// Sends the request through ctx.http. No answer fails with the client's kind and text ("no
/// answer" when it gave none); a status outside 2xx fails as http_status with the answer's status,
/// reason, body and address and the text describe_status gives. Otherwise the body.
Result<std::string> fetch_text(Context& ctx, const HttpRequest& request);

/// fetch_text, then the body read as JSON: invalid UTF-8 inside it is replaced first (one stray
/// byte must not cost a whole answer), and a body that still does not parse (an empty one
/// included) fails as not_json with the text "not valid JSON («detail»)".
Result<Json> fetch_json(Context& ctx, const HttpRequest& request);

/// The not_json failure for a text that did not parse, with the parser's words as its detail.
Failure not_json_failure(const std::string& detail, const std::string& url = "");

}  // namespace torvane
