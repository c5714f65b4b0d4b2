// The receiver of Yuque's webhook calls: keeps the local copy of one document
// current without a full load. A "publish" or "update" re-reads the document
// from Yuque; a "delete" removes its rows once Yuque confirms the document is
// gone (the caller of a webhook cannot be told apart, so its word alone never
// deletes anything).
//
// Like every website controller, one object is made for each request; of its
// base it uses only the recorded request.
#pragma once

#include <cstdint>
#include <string_view>

#include "controller/basecontroller.h"
#include "framework/http/request.h"
#include "framework/http/response.h"

namespace vantry::controller {

class Webhook : public BaseController {
 public:
  // The handler bound at `setting.webhookPath`: reads the JSON body, acts, and
  // always answers 200 with an empty body.
  void Yuque(http::Request& request, http::Response& response);

  // Re-read one document from Yuque and save it.
  void Insert(std::string_view booknamespace, std::string_view slug) const;
  void Update(std::string_view booknamespace, std::string_view slug) const;
  // Remove the rows of a Yuque document id, unconditionally (not a route).
  void Delete(int64_t doc_id) const;
};

}  // namespace vantry::controller
