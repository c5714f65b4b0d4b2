// Resolution of `database` nodes: separate fields, links, engines, pool limits.
#include <gtest/gtest.h>

#include "framework/db/db.h"

namespace vantry::db {
namespace {

// Builds a node with only a link and, optionally, a type, so each case exercises link parsing
// alone.
config::DatabaseNode Link(std::string link, std::string type = "") {
  config::DatabaseNode n;
  n.LinkInfo = std::move(link);
  n.Type = std::move(type);
  return n;
}

TEST(ResolveSettingsTest, ReadsLinksAndFields) {
  config::DatabaseNode fields;
  fields.Host = "db.internal";
  fields.Port = "3307";
  fields.User = "blog";
  // The @ and : in this password show that separate fields are taken as given, with no link syntax
  // applied to them.
  fields.Pass = "p@ss:word";
  fields.Name = "vantry";
  fields.MaxIdleConnCount = 3;
  fields.MaxOpenConnCount = 8;
  fields.MaxConnLifetime = 60;
  fields.Debug = true;

  config::DatabaseNode sqlite_by_name;
  sqlite_by_name.Type = "sqlite";
  sqlite_by_name.Name = "data/vantry.db";

  // This differs from fields only in Charset, so its expected row differs only in the charset
  // column; without it the charset resolves to utf8mb4.
  config::DatabaseNode explicit_charset = fields;
  explicit_charset.Charset = "utf8";

  struct Case {
    const char* label;
    config::DatabaseNode node;
    Engine engine;
    std::string host, user, pass, name, charset, socket, path;
    unsigned port;
  };
  const Case cases[] = {
      {"fields", fields, Engine::MySql, "db.internal", "blog", "p@ss:word", "vantry", "utf8mb4", "",
       "", 3307},
      {"explicit charset is honoured", explicit_charset, Engine::MySql, "db.internal", "blog",
       "p@ss:word", "vantry", "utf8", "", "", 3307},
      {"link with type prefix",
       Link("mysql:root:secret@tcp(127.0.0.1:3306)/blog?charset=utf8mb4&parseTime=true&loc=Local"),
       Engine::MySql, "127.0.0.1", "root", "secret", "blog", "utf8mb4", "", "", 3306},
      {"type filled from the prefix by the configuration", Link("mysql:u:p@tcp(h:1234)/n", "mysql"),
       Engine::MySql, "h", "u", "p", "n", "utf8mb4", "", "", 1234},
      {"password with @ and /", Link("mysql:u:a@b/c@tcp(h)/n"), Engine::MySql, "h", "u", "a@b/c",
       "n", "utf8mb4", "", "", 3306},
      {"ipv6 and charset list", Link("mysql:u@tcp([::1]:3310)/n?charset=latin1,utf8"),
       Engine::MySql, "::1", "u", "", "n", "latin1", "", "", 3310},
      {"unix socket", Link("mariadb:u:p@unix(/run/mysqld/mysqld.sock)/n"), Engine::MySql,
       "127.0.0.1", "u", "p", "n", "utf8mb4", "/run/mysqld/mysqld.sock", "", 3306},
      {"bare address", Link("mysql:/n"), Engine::MySql, "127.0.0.1", "", "", "n", "utf8mb4", "", "",
       3306},
      {"sqlite link", Link("sqlite:/var/lib/vantry/site.db"), Engine::Sqlite, "127.0.0.1", "", "",
       "", "utf8mb4", "", "/var/lib/vantry/site.db", 3306},
      {"sqlite by name", sqlite_by_name, Engine::Sqlite, "127.0.0.1", "", "", "", "utf8mb4", "",
       "data/vantry.db", 3306},
  };
  // SCOPED_TRACE attaches the case label to every failure inside the loop, so a failing row is
  // named.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    auto s = ResolveSettings(c.node, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->engine, c.engine);
    EXPECT_EQ(s->host, c.host);
    EXPECT_EQ(s->port, c.port);
    EXPECT_EQ(s->user, c.user);
    EXPECT_EQ(s->pass, c.pass);
    EXPECT_EQ(s->name, c.name);
    EXPECT_EQ(s->charset, c.charset);
    EXPECT_EQ(s->socket, c.socket);
    EXPECT_EQ(s->path, c.path);
  }

  // Called without an error pointer. The pool limits come from MaxIdleConnCount, MaxOpenConnCount
  // and MaxConnLifetime, and a lifetime of 60 becomes seconds(60).
  auto limits = ResolveSettings(fields);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->max_idle, 3);
  EXPECT_EQ(limits->max_open, 8);
  EXPECT_EQ(limits->max_lifetime, std::chrono::seconds(60));
  EXPECT_TRUE(limits->debug);
  // With no limits in the node, max_open stays 0 while max_idle gets a positive default.
  auto defaults = ResolveSettings(Link("mysql:u@tcp(h)/n"));
  EXPECT_EQ(defaults->max_open, 0);
  EXPECT_GT(defaults->max_idle, 0);
}

TEST(ResolveSettingsTest, ReadsTimeOutsOfTheLink) {
  // Durations take unit suffixes that can be combined: 1m30s resolves to 90 seconds.
  auto s =
      ResolveSettings(Link("mysql:u@tcp(h)/n?timeout=2s&readTimeout=1m30s&writeTimeout=500ms"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->connect_timeout, std::chrono::seconds(2));
  EXPECT_EQ(s->read_timeout, std::chrono::seconds(90));
  EXPECT_EQ(s->write_timeout, std::chrono::seconds(1));  // rounded up to whole seconds
}

TEST(ResolveSettingsTest, RefusesWhatItCannotUse) {
  config::DatabaseNode bad_port;
  bad_port.Host = "h";
  // The port has a letter o in place of a digit, so it must not parse.
  bad_port.Port = "33o6";
  config::DatabaseNode sqlite_without_file;
  sqlite_without_file.Type = "sqlite";
  // Every node here must fail with a non-empty message instead of yielding settings.
  const std::pair<const char*, config::DatabaseNode> cases[] = {
      {"unknown type", Link("pgsql:host=h dbname=n")},
      {"unknown type field", Link("u@tcp(h)/n", "oracle")},
      {"no database separator", Link("mysql:u:p@tcp(h:1)")},
      {"unknown protocol", Link("mysql:u@udp(h)/n")},
      {"unclosed address", Link("mysql:u@tcp(h/n")},
      {"bad duration", Link("mysql:u@tcp(h)/n?timeout=soon")},
      {"bad port", bad_port},
      {"sqlite without file", sqlite_without_file},
  };
  for (const auto& [label, node] : cases) {
    SCOPED_TRACE(label);
    std::string error;
    EXPECT_FALSE(ResolveSettings(node, &error));
    EXPECT_FALSE(error.empty());
  }
}

// Configure uses the first node whose Role is not "slave". A list of only slaves, an empty list or
// an unknown type returns a message and leaves the previous default in place.
TEST(ConfigureTest, UsesTheFirstConnectionThatIsNotASlave) {
  config::DatabaseNode slave = Link("sqlite:/tmp/slave.db");
  slave.Role = "slave";
  config::DatabaseNode master = Link("sqlite:/tmp/master.db");
  EXPECT_EQ(Database::Configure({slave, master}), "");
  EXPECT_EQ(Database::Default()->settings().path, "/tmp/master.db");
  EXPECT_NE(Database::Configure({slave}), "");
  EXPECT_NE(Database::Configure({}), "");
  EXPECT_NE(Database::Configure({Link("nosql:x")}), "");
  EXPECT_EQ(Database::Default()->settings().path, "/tmp/master.db");  // kept

  // SetDefault(nullptr) drops the configured database, so Table has no connection to run on.
  Database::SetDefault(nullptr);
  EXPECT_FALSE(Table("doc").Count().ok());  // nothing configured: every statement fails
}

}  // namespace
}  // namespace vantry::db
