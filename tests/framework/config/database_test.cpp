// The shapes of the `database` section.
#include <gtest/gtest.h>

#include "framework/config/config.h"

namespace vantry::config {
namespace {

// Parses the TOML and returns a copy of its `database` subtree. A parse error fails the calling
// test with the parser's message. If parsing fails or there is no `database` table, it returns an
// empty `Value`, so the cases still reach `DatabaseGroup` instead of dereferencing null.
Value Section(std::string_view toml) {
  std::string error;
  auto tree = ParseToml(toml, &error);
  EXPECT_TRUE(tree) << error;
  const Value* section = tree ? Lookup(*tree, "database") : nullptr;
  return section ? *section : Value();
}

TEST(DatabaseGroupTest, FlatSectionIsTheDefaultGroup) {
  // Key names are written in mixed case, with hyphens, spaces and a dot inside a quoted key. They
  // are still expected to land on the matching fields, so field matching ignores case and
  // punctuation.
  const auto nodes = DatabaseGroup(Section(R"(
[database]
Host = "127.0.0.1"
port = 3306
USER = "root"
pass = "pw"
name = "blog"
type = "mysql"
max_idle_conn_count = 4
"Max-Open Conn.Count" = 9
maxConnLifetime = "2m"
debug = "on"
weight = 3
role = "master"
charset = "utf8mb4"
)"));
  ASSERT_EQ(nodes.size(), 1u);
  const DatabaseNode& n = nodes[0];
  EXPECT_EQ(n.Host, "127.0.0.1");
  // The TOML integer 3306 comes back as the text "3306", so `Port` holds text whatever the source
  // type.
  EXPECT_EQ(n.Port, "3306");
  EXPECT_EQ(n.User, "root");
  EXPECT_EQ(n.Pass, "pw");
  EXPECT_EQ(n.Name, "blog");
  EXPECT_EQ(n.Type, "mysql");
  EXPECT_EQ(n.Charset, "utf8mb4");
  EXPECT_EQ(n.Role, "master");
  EXPECT_EQ(n.Weight, 3);
  // The text "on" counts as true.
  EXPECT_TRUE(n.Debug);
  EXPECT_EQ(n.MaxIdleConnCount, 4);
  EXPECT_EQ(n.MaxOpenConnCount, 9);
  // The duration text "2m" is read as 120, a count of seconds.
  EXPECT_EQ(n.MaxConnLifetime, 120);
}

TEST(DatabaseGroupTest, Shapes) {
  struct Case {
    std::string name;
    std::string toml;
    std::string group;
    std::vector<std::string> hosts;  // Host, or LinkInfo when Host is empty
  };
  // A flat `[database]` section becomes the default group only when it has a host, a link, or
  // sqlite type with a name. If so, it replaces any `[database.default]` table. Without one of
  // these, the grouped table is used. The embedded-file case yields one node whose Host and
  // LinkInfo are both empty, hence the "" entry. A `logger` table is never a node, and other
  // groups ignore the flat keys.
  const std::vector<Case> cases = {
      {"grouped table", "[database.default]\nhost = \"db1\"\n", "default", {"db1"}},
      {"grouped list of tables",
       "[[database.default]]\nhost = \"m\"\nrole = \"master\"\n"
       "[[database.default]]\nhost = \"s\"\nrole = \"slave\"\n",
       "default",
       {"m", "s"}},
      {"flat replaces grouped default",
       "[database]\nhost = \"flat\"\n[database.default]\nhost = \"grouped\"\n",
       "default",
       {"flat"}},
      {"flat link counts",
       "[database]\nlink = \"sqlite:/tmp/x.db\"\n",
       "default",
       {"sqlite:/tmp/x.db"}},
      {"flat embedded file counts",
       "[database]\ntype = \"sqlite\"\nname = \"site.db\"\n",
       "default",
       {""}},
      {"flat without host or link is no group",
       "[database]\nuser = \"root\"\n[database.default]\nhost = \"grouped\"\n",
       "default",
       {"grouped"}},
      {"other group ignores flat keys",
       "[database]\nhost = \"flat\"\n[database.stats]\nhost = \"s1\"\n",
       "stats",
       {"s1"}},
      {"logger table is not a connection", "[database.logger]\npath = \"/tmp\"\n", "default", {}},
      {"no such group", "[database.other]\nhost = \"x\"\n", "default", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> hosts;
    // The one-argument calls elsewhere in this file yield this same default group.
    for (const auto& n : DatabaseGroup(Section(c.toml), c.group)) {
      hosts.push_back(n.Host.empty() ? n.LinkInfo : n.Host);
    }
    EXPECT_EQ(hosts, c.hosts) << c.name;
  }
  // An empty `Value` gives an empty list rather than an error.
  EXPECT_TRUE(DatabaseGroup(Value()).empty());
}

TEST(DatabaseGroupTest, LinkNamesTheType) {
  struct Case {
    std::string toml;
    std::string type;
  };
  // The text before the first colon of `link` becomes `Type` only if it is all lower-case letters.
  // An explicit `type` key overrides it. "MySQL" leaves `Type` empty.
  const std::vector<Case> cases = {
      {"[database]\nlink = \"mysql:root:pw@tcp(127.0.0.1:3306)/blog\"\n", "mysql"},
      {"[database]\nlink = \"sqlite:/var/lib/vantry.db\"\n", "sqlite"},
      {"[database]\nlink = \"sqlite:/x.db\"\ntype = \"mysql\"\n", "mysql"},  // Type given wins
      {"[database]\nlink = \"MySQL:x\"\n", ""},  // the type is lower-case letters
  };
  for (const auto& c : cases) {
    const auto nodes = DatabaseGroup(Section(c.toml));
    ASSERT_EQ(nodes.size(), 1u) << c.toml;
    EXPECT_EQ(nodes[0].Type, c.type) << c.toml;
    // The link is kept as LinkInfo even when no type could be taken from it.
    EXPECT_FALSE(nodes[0].LinkInfo.empty());
  }
}

}  // namespace
}  // namespace vantry::config
