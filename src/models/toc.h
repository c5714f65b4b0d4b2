// One node of a document's table of contents. Nodes are shared by reference:
// a child appended later is visible through every list that holds the node.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/value/record.h"

namespace vantry::models {

struct Toc {
  std::string Name;  // the heading's inner HTML
  std::string Id;    // the heading's id attribute
  std::vector<std::shared_ptr<Toc>> Childs;

  // Appends a child under the node's lock and refreshes Childs.
  // REQUIRES: the node has a container (first- and second-level nodes).
  void Append(std::shared_ptr<Toc> child);
  bool HasContainer() const { return container_ != nullptr; }
  void MakeContainer();

  static const RecordType& Type();

 private:
  struct Container {
    std::mutex mu;
    std::vector<std::shared_ptr<Toc>> items;
  };
  std::shared_ptr<Container> container_;  // ChildP
};

using TocList = std::vector<std::shared_ptr<Toc>>;

}  // namespace vantry::models
