// Image localisation of YuQueService: HandleImage, DownloadImage and the checks
// that keep a remote link unless a real image was stored in full.
#include <fcntl.h>
#include <re2/re2.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/config/config.h"
#include "framework/log/log.h"
#include "service/yuqueservice.h"

namespace vantry::service {
namespace {

const RE2& HtmlImagePattern() {
  static const RE2 pattern(R"re(<img(.*?)\ssrc="(.*?)"(.*?)>)re");
  return pattern;
}

const RE2& MarkdownImagePattern() {
  static const RE2 pattern(R"re(!\[.*?\]\((.*?)\))re");
  return pattern;
}

// Every match of the pattern's second (HTML) or first (Markdown) group, left to
// right, found before anything is replaced.
std::vector<std::string> HtmlImageUrls(const std::string& html) {
  std::vector<std::string> urls;
  re2::StringPiece input(html);
  std::string before, url;
  while (RE2::FindAndConsume(&input, HtmlImagePattern(), &before, &url)) urls.push_back(url);
  return urls;
}

std::vector<std::string> MarkdownImageUrls(const std::string& markdown) {
  std::vector<std::string> urls;
  re2::StringPiece input(markdown);
  std::string url;
  while (RE2::FindAndConsume(&input, MarkdownImagePattern(), &url)) urls.push_back(url);
  return urls;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  size_t start = 0;
  for (size_t pos; (pos = text.find(from, start)) != std::string::npos; start = pos + from.size()) {
    out.append(text, start, pos - start);
    out.append(to);
  }
  if (start == 0) return;
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes `data` to a temporary file beside `target` and renames it into place,
// so that readers and concurrent writers of the same name only ever see a whole
// file. Empty text on success, else the reason.
std::string WriteFileAtomically(const std::filesystem::path& target, std::string_view data) {
  static std::atomic<uint64_t> counter{0};
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return ec.message();
  std::filesystem::path temp =
      target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) +
                              "." + std::to_string(counter.fetch_add(1)) + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::strerror(errno);
  bool written = WriteAll(fd, data);
  int write_errno = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    write_errno = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return std::strerror(write_errno);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    return reason;
  }
  return "";
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// An SVG document: after an optional byte-order mark, blanks, XML declaration,
// comments and DOCTYPE, the first element is <svg>.
bool LooksLikeSvg(std::string_view body) {
  if (StartsWith(body, "\xEF\xBB\xBF")) body.remove_prefix(3);
  while (true) {
    size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    body.remove_prefix(first);
    std::string_view close;
    if (StartsWith(body, "<?"))
      close = "?>";
    else if (StartsWith(body, "<!--"))
      close = "-->";
    else if (StartsWith(body, "<!"))
      close = ">";
    else
      break;
    size_t end = body.find(close);
    if (end == std::string_view::npos) return false;
    body.remove_prefix(end + close.size());
  }
  if (!StartsWith(body, "<svg") || body.size() < 5) return false;
  char next = body[4];
  return next == ' ' || next == '>' || next == '\t' || next == '\r' || next == '\n' || next == '/';
}

}  // namespace

std::string SafeImageName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  for (size_t pos; (pos = safe.find("..")) != std::string::npos;) safe.replace(pos, 2, "__");
  return safe;
}

bool LooksLikeImage(std::string_view b) {
  using namespace std::string_view_literals;
  if (StartsWith(b, "\x89PNG\r\n\x1A\n"sv)) return true;
  if (StartsWith(b, "\xFF\xD8\xFF"sv)) return true;
  if (StartsWith(b, "GIF87a"sv) || StartsWith(b, "GIF89a"sv)) return true;
  if (b.size() >= 12 && StartsWith(b, "RIFF"sv) && b.substr(8, 4) == "WEBP"sv) return true;
  if (b.size() >= 14 && StartsWith(b, "BM"sv) && b.substr(6, 4) == "\0\0\0\0"sv) return true;
  if (StartsWith(b, "\0\0\1\0"sv) || StartsWith(b, "\0\0\2\0"sv)) return true;  // ICO, CUR
  if (StartsWith(b, "II*\0"sv) || StartsWith(b, "MM\0*"sv)) return true;        // TIFF
  if (b.size() >= 12 && b.substr(4, 4) == "ftyp"sv) {
    std::string_view brand = b.substr(8, 4);
    for (std::string_view known : {"avif"sv, "avis"sv, "heic"sv, "heix"sv, "mif1"sv, "msf1"sv})
      if (brand == known) return true;
  }
  return LooksLikeSvg(b);
}

models::Doc& YuQueService::HandleImage(models::Doc& model) const {
  if (!config::Bool("setting.replaceImage")) return model;

  std::vector<std::string> htmlUrls = HtmlImageUrls(model.BodyHtml);
  log::Info("BodyHtml共有图片", htmlUrls.size());
  for (size_t i = 0; i < htmlUrls.size(); ++i) {
    std::string local = DownloadImage(htmlUrls[i], model.Slug + "-html-" + std::to_string(i + 1));
    if (local.empty()) continue;
    ReplaceAll(model.BodyHtml, htmlUrls[i], local);
    ReplaceAll(model.BodyLake, htmlUrls[i], local);
  }

  if (model.BodyMarkdown.empty()) return model;
  std::vector<std::string> markdownUrls = MarkdownImageUrls(model.BodyMarkdown);
  log::Info("BodyMarkdown共有图片", markdownUrls.size());
  for (size_t i = 0; i < markdownUrls.size(); ++i) {
    std::string local = DownloadImage(markdownUrls[i], model.Slug + "-mk-" + std::to_string(i + 1));
    if (!local.empty()) ReplaceAll(model.BodyMarkdown, markdownUrls[i], local);
  }
  return model;
}

std::string YuQueService::DownloadImage(std::string_view url, std::string_view fname) const {
  if (url.substr(0, 4) != "http") return "";
  std::string remote(url);
  if (size_t hash = remote.rfind('#'); hash != std::string::npos) remote.resize(hash);
  if (size_t query = remote.rfind('?'); query != std::string::npos) remote.resize(query);

  std::string tempPath = config::String("setting.tempPath");
  if (tempPath.empty()) {
    // Without a directory the file would land in the file-system root.
    log::Info("下载图片失败", remote, "setting.tempPath 未设置");
    return "";
  }
  std::string name = fname.empty() ? std::to_string(NowMillis()) : SafeImageName(fname);
  std::string target = tempPath + "/" + name + ".png";

  client::Options options;
  client::Options yuque = getClient().options;  // the time-outs only, not the headers
  options.timeout_ms = yuque.timeout_ms;
  options.connect_timeout_ms = yuque.connect_timeout_ms;
  client::Result result = client::Get(remote, options);
  if (!result.ok) {
    log::Info("下载图片失败", remote);
    return "";
  }
  if (result.status < 200 || result.status > 299) {
    log::Info("下载图片失败", remote, "HTTP", result.status);
    return "";
  }
  if (!LooksLikeImage(result.body)) {
    log::Info("下载图片失败", remote, "内容不是图片");
    return "";
  }
  if (std::string reason = WriteFileAtomically(target, result.body); !reason.empty()) {
    log::Info("下载图片失败", remote, "写入", target, "失败:", reason);
    return "";
  }
  std::string local = target;
  ReplaceAll(local, config::String("setting.publicPath"), "");
  return local;
}

}  // namespace vantry::service
