// The HTML operations of Doc (heading anchors, table of contents, summary) and
// the Toc record they build.
#include <re2/re2.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "framework/markdown/markdown.h"
#include "models/doc.h"
#include "models/doc_html.h"
#include "models/toc.h"
#include "utility/utility.h"

namespace vantry::models {

namespace {

// A heading whose opening tag has no attributes; group 1 the tag name, group 2
// the inner HTML up to the last closing heading tag on that line.
const RE2& PlainHeading() {
  static const RE2 re(R"(<(h\d)>(.*)<\/h\d>)");
  return re;
}

// A heading whose first attribute is its id; groups: tag, id, rest of the
// opening tag, inner HTML up to the first closing heading tag.
const RE2& AnchoredHeading() {
  static const RE2 re(R"(<(h\d)\sid=[\"\'](.*?)[\"\'](.*?)>(.*?)<\/h\d>)");
  return re;
}

const RE2& AnyTag() {
  static const RE2 re(R"(<.*?>)");
  return re;
}

// Calls fn(groups) for every non-overlapping match of `re` in `text`, left to
// right; groups[0] is the whole match.
template <class Fn>
void ForEachMatch(const RE2& re, std::string_view text, Fn fn) {
  const int groups = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> match(groups);
  size_t pos = 0;
  while (pos <= text.size() &&
         re.Match(text, pos, text.size(), RE2::UNANCHORED, match.data(), groups)) {
    fn(match);
    const size_t end = static_cast<size_t>(match[0].data() - text.data()) + match[0].size();
    pos = match[0].empty() ? end + 1 : end;
  }
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (; at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  out.append(text, start);
  text = std::move(out);
}

// Gives every plain heading of `html` an id equal to its text. Each match's
// whole text is replaced wherever it occurs, so equal headings get equal ids.
std::string AddHeadingAnchors(std::string html) {
  struct Heading {
    std::string whole, replacement;
  };
  std::vector<Heading> headings;
  ForEachMatch(PlainHeading(), html, [&](const std::vector<re2::StringPiece>& m) {
    const std::string tag(m[1]);
    const std::string text = StripTags(m[2]);
    headings.push_back(
        {std::string(m[0]), "<" + tag + " id='" + text + "'>" + text + "</" + tag + ">"});
  });
  // After a heading's text has been replaced everywhere, an equal later match
  // has nothing left to replace; skip the useless pass over the page.
  std::unordered_set<std::string> done;
  for (const Heading& h : headings) {
    if (done.insert(h.whole).second) ReplaceAll(html, h.whole, h.replacement);
  }
  return html;
}

}  // namespace

std::string StripTags(std::string_view html) {
  std::string out(html);
  RE2::GlobalReplace(&out, AnyTag(), "");
  return out;
}

std::string MarkdownWithHeadingAnchors(std::string_view markdown) {
  if (markdown.empty()) return {};
  return AddHeadingAnchors(markdown::ToHtml(markdown));
}

std::string Doc::Doc2Html() const {
  if (BodyMarkdown.empty()) return BodyHtml;
  return MarkdownWithHeadingAnchors(BodyMarkdown);
}

TocList Doc::Content2Toc(std::string_view html) {
  TocList result;
  std::shared_ptr<Toc> t1, t2;
  ForEachMatch(AnchoredHeading(), html, [&](const std::vector<re2::StringPiece>& m) {
    auto node = std::make_shared<Toc>();
    node->Name = std::string(m[4]);
    node->Id = std::string(m[2]);
    const std::string_view tag(m[1].data(), m[1].size());
    if (tag == "h1") {
      node->MakeContainer();
      result.push_back(node);
      t1 = node;
    } else if (tag == "h2") {
      node->MakeContainer();
      t2 = node;
      if (t1) {
        t1->Append(node);
      } else {
        result.push_back(node);
      }
    } else if (tag == "h3") {
      if (t2) t2->Append(node);
    }
  });
  return result;
}

std::string Doc::Doc2Description() const {
  if (!Description.empty()) return Description;
  const std::string text = StripTags(Doc2Html());
  return std::string(utility::FirstRunes(text, 300)) + "...";
}

void Toc::MakeContainer() {
  if (!container_) container_ = std::make_shared<Container>();
}

void Toc::Append(std::shared_ptr<Toc> child) {
  std::lock_guard lock(container_->mu);
  container_->items.push_back(std::move(child));
  Childs = container_->items;
}

const RecordType& Toc::Type() {
  // Childs is described by hand: the generic description of a list of records
  // asks the record's own type for its name, which is being built here.
  static const RecordType type = [] {
    RecordType named =
        RecordBuilder<Toc>("Toc").Field("Name", &Toc::Name).Field("Id", &Toc::Id).Build();
    std::vector<FieldDesc> fields = named.fields();
    FieldDesc childs;
    childs.name = "Childs";
    childs.type_name = "[]*Toc";
    childs.get = [](const void* obj) {
      return ValueTraits<TocList>::To(static_cast<const Toc*>(obj)->Childs);
    };
    childs.set = [](void* obj, const Value& v) {
      ValueTraits<TocList>::From(v, static_cast<Toc*>(obj)->Childs);
    };
    fields.push_back(std::move(childs));
    return RecordType("Toc", std::move(fields), {});
  }();
  return type;
}

}  // namespace vantry::models
