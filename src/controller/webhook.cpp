/*
 * Handles Yuque webhook posts. It decodes the JSON body, reads the action, document id, user login
 * and repository slug at fixed paths, and joins login and repository slug into the namespace that
 * the Yuque and document services use. Publish and update reload the document. Delete removes rows
 * only when the stored row matches the notice and Yuque confirms the document is gone. The Insert,
 * Update and Delete helpers call the same services directly, without those checks.
 */
#include "controller/webhook.h"

#include <optional>
#include <string>

#include "framework/log/log.h"
#include "framework/value/json.h"
#include "service/docservice.h"
#include "service/yuqueservice.h"
#include "utility/jsonpath.h"

namespace vantry::controller {

void Webhook::Yuque(http::Request& request, http::Response& response) {
  SetRequest(request, response);
  // The status is set first so that an undecodable body or an unknown action still ends with 200.
  response.SetStatus(200);
  const std::string& body = Req->Body();
  log::Info("webhook:", body);
  std::string error;
  std::optional<Value> root = json::Decode(body, &error);
  if (!root) {
    log::Error(error);
    return;
  }
  std::string actionType = utility::PathString(*root, "data.action_type");
  int64_t id = utility::PathInt(*root, "data.id");
  std::string login = utility::PathString(*root, "data.user.login");
  std::string bookSlug = utility::PathString(*root, "data.book.slug");
  std::string slug = utility::PathString(*root, "data.slug");
  std::string booknamespace = login + "/" + bookSlug;

  service::YuQueService yuque;
  // Any other action type is ignored.
  if (actionType == "publish" || actionType == "update") {
    yuque.LoadDoc(booknamespace, slug);
  } else if (actionType == "delete") {
    // The body is not signed: delete only the stored document that the body
    // names by id, slug and repository together, and only once Yuque itself
    // no longer has it.
    service::DocService docs;
    std::optional<models::Doc> stored = docs.GetByDocId(id);
    if (!stored || stored->Slug != slug || stored->BookNamespace != booknamespace) {
      log::Warning("没有与删除通知相符的文档，忽略删除:", booknamespace, slug, id);
    } else if (yuque.ConfirmDocGone(booknamespace, slug)) {
      docs.DeleteByDocId(id);
    } else {
      log::Warning("语雀未确认文档已删除，忽略删除:", booknamespace, slug, id);
    }
  }
}

void Webhook::Insert(std::string_view booknamespace, std::string_view slug) const {
  service::YuQueService().LoadDoc(booknamespace, slug);
}

void Webhook::Update(std::string_view booknamespace, std::string_view slug) const {
  service::YuQueService().LoadDoc(booknamespace, slug);
}

void Webhook::Delete(int64_t doc_id) const {
  service::DocService().DeleteByDocId(doc_id);
}

}  // namespace vantry::controller
