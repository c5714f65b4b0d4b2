/*
 * Keeps per-visitor string maps in files named by a random 64-hex-digit identifier, which is
 * carried in a cookie. Store is a process-wide singleton holding the options and 64 striped
 * mutexes. For attaches one Session to each request and, once per sweep interval, deletes expired
 * files. A Session loads lazily on its first Get, Set, Remove, All or Regenerate call. Every
 * change rewrites the whole map into a temporary file and renames it over the session file,
 * holding the identifier's stripe lock. A file's modification time serves as its last-use time for
 * expiry.
 */
#include "framework/session/session.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "framework/value/json.h"

namespace vantry::session {

namespace fs = std::filesystem;

// options_mu guards options. Each stripe of locks serializes file access for all ids that hash to
// it. last_sweep holds the time the last sweep started.
struct Store::State {
  mutable std::mutex options_mu;
  Options options;
  std::array<std::mutex, 64> locks;  // striped by identifier
  std::atomic<int64_t> last_sweep{0};
};

namespace {

constexpr size_t kIdBytes = 32;

int64_t SystemNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

// Loops until all 32 bytes are filled, since one getrandom call may return fewer.
std::string NewId() {
  unsigned char bytes[kIdBytes];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static const char* kHex = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

// Only 64 lowercase hex characters pass. So a cookie value can never name another path, and Sweep
// skips ".tmp…" files and anything else in the directory.
bool WellFormedId(std::string_view id) {
  if (id.size() != kIdBytes * 2) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The form suits the cookie's Expires field. For example, 0 becomes "Thu, 01 Jan 1970 00:00:00
// GMT".
std::string HttpDate(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// Sets both access and modification time. Load and Sweep read the modification time as the last
// use.
void SetMtime(const std::string& path, int64_t unix_seconds) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(unix_seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

Store::Store() : state_(new State) {
  Options defaults;
  state_->options = defaults;
}

Store& Store::Instance() {
  static Store store;
  return store;
}

// The directory is created and restricted to its owner before the options are swapped in. Errors
// land in `ec` and are not reported.
void Store::Configure(Options options) {
  if (options.dir.empty()) options.dir = (fs::temp_directory_path() / "vantry-sessions").string();
  std::error_code ec;
  fs::create_directories(options.dir, ec);
  fs::permissions(options.dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  std::lock_guard lock(state_->options_mu);
  state_->options = std::move(options);
}

// When dir is still empty, meaning Configure was never called with one, the temp-directory default
// is filled in here on first use.
const Options& Store::options() const {
  std::lock_guard lock(state_->options_mu);
  if (state_->options.dir.empty()) {
    Options& o = state_->options;
    o.dir = (fs::temp_directory_path() / "vantry-sessions").string();
    std::error_code ec;
    fs::create_directories(o.dir, ec);
  }
  return state_->options;
}

namespace {

int64_t Now(const Options& o) {
  return o.clock ? o.clock() : SystemNow();
}

std::string FileOf(const Options& o, const std::string& id) {
  return o.dir + "/" + id;
}

// The same id always maps to the same mutex. Different ids may share one.
std::mutex& LockOf(std::array<std::mutex, 64>& locks, const std::string& id) {
  return locks[std::hash<std::string>{}(id) % locks.size()];
}

}  // namespace

// The first call for a request stores the Session in the request's "session" slot, and later calls
// return that same object. A response supplied later is adopted if none was given before, as when
// Values passed nullptr.
Session& Store::For(http::Request& request, http::Response* response) {
  std::any& slot = request.Slot("session");
  if (auto* existing = std::any_cast<std::shared_ptr<Session>>(&slot)) {
    if (response && !(*existing)->response_) (*existing)->response_ = response;
    return **existing;
  }
  const Options& o = options();
  int64_t now = Now(o);
  if (now - state_->last_sweep.load() >= o.sweep_interval_seconds) {
    state_->last_sweep = now;
    Sweep();
  }
  auto session = std::shared_ptr<Session>(new Session(request, response));
  slot = session;
  return *session;
}

// A file expires once mtime + lifetime <= now. For example, with lifetime 3600, mtime 1000 and now
// 4600, the file is removed. The stripe lock keeps a removal from interleaving with a Load or Save
// of the same id.
void Store::Sweep() {
  const Options& o = options();
  int64_t now = Now(o);
  std::error_code ec;
  for (fs::directory_iterator it(o.dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!WellFormedId(name)) continue;
    struct stat st {};
    if (stat(it->path().c_str(), &st) != 0) continue;
    if (static_cast<int64_t>(st.st_mtime) + o.lifetime_seconds <= now) {
      std::lock_guard lock(LockOf(state_->locks, name));
      fs::remove(it->path(), ec);
    }
  }
}

// A missing or malformed cookie leaves id_ empty, so a later Set mints a new id. An expired file
// is deleted and treated as absent. Values that are not strings are dropped.
void Session::Load() {
  if (loaded_) return;
  loaded_ = true;
  Store& store = Store::Instance();
  const Options& o = store.options();
  auto cookie = request_.Cookies().find(o.cookie_name);
  if (cookie == request_.Cookies().end() || !WellFormedId(cookie->second)) return;
  const std::string id = cookie->second;
  const std::string path = FileOf(o, id);
  int64_t now = Now(o);
  std::lock_guard lock(LockOf(store.state_->locks, id));
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  if (static_cast<int64_t>(st.st_mtime) + o.lifetime_seconds <= now) {
    std::error_code ec;
    fs::remove(path, ec);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto decoded = json::Decode(text.str());
  if (decoded && decoded->IsMap()) {
    for (const auto& [k, v] : decoded->AsMap())
      if (v.IsString()) values_[k] = v.AsString();
  }
  id_ = id;
  from_request_ = true;
  SetMtime(path, now);  // reading extends the session's life
}

// The temporary name includes the process and thread, so concurrent writers never share one. If
// the write fails, the temporary file is removed and the old session file stays as it was.
void Session::Save() {
  Store& store = Store::Instance();
  const Options& o = store.options();
  Map m;
  for (const auto& [k, v] : values_) m.emplace(k, Value(v));
  std::string text = json::Encode(Value(std::move(m)));
  const std::string path = FileOf(o, id_);
  const std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "-" +
                          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  std::lock_guard lock(LockOf(store.state_->locks, id_));
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::error_code ec;
      fs::remove(tmp, ec);
      return;
    }
  }
  ::chmod(tmp.c_str(), 0600);
  std::error_code ec;
  // On POSIX, rename within one directory replaces the target in one step, so a reader sees either
  // the old content or the new.
  fs::rename(tmp, path, ec);
  if (ec) fs::remove(tmp, ec);
  SetMtime(path, Now(o));
}

// Does nothing without a response. Expires is now + cookie_max_age_seconds, and Secure is added
// only on TLS requests.
void Session::SetCookie() {
  if (!response_) return;
  const Options& o = Store::Instance().options();
  std::string cookie = o.cookie_name + "=" + id_ +
                       "; Path=/; Expires=" + HttpDate(Now(o) + o.cookie_max_age_seconds) +
                       "; HttpOnly; SameSite=Lax";
  if (request_.IsTLS()) cookie += "; Secure";
  response_->AddHeader("Set-Cookie", cookie);
}

std::optional<std::string> Session::Get(std::string_view key) {
  Load();
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// The first Set on a session without an id mints one and sends its cookie. Every Set writes the
// whole map.
void Session::Set(std::string_view key, std::string_view value) {
  Load();
  values_[std::string(key)] = std::string(value);
  if (id_.empty()) {
    id_ = NewId();
    SetCookie();
  }
  Save();
}

void Session::Remove(std::string_view key) {
  Load();
  // Writes only when the key existed and the session already has a file id.
  if (values_.erase(std::string(key)) && !id_.empty()) Save();
}

std::map<std::string, std::string> Session::All() {
  Load();
  return values_;
}

// The current values are kept but saved under a new id. The old file is deleted first, under its
// own stripe lock.
void Session::Regenerate() {
  Load();
  Store& store = Store::Instance();
  if (!id_.empty()) {
    std::lock_guard lock(LockOf(store.state_->locks, id_));
    std::error_code ec;
    fs::remove(FileOf(store.options(), id_), ec);
  }
  id_ = NewId();
  from_request_ = false;
  SetCookie();
  Save();
}

// With a null response, this call cannot send a cookie.
std::map<std::string, std::string> Values(http::Request& request) {
  return Store::Instance().For(request, nullptr).All();
}

}  // namespace vantry::session
