-- Tables of the content store on SQLite, created on first use when missing.
-- Small columns come first and the long bodies last, so that filters and counts
-- do not read through the bodies.

CREATE TABLE IF NOT EXISTS book (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  book_id       INTEGER NOT NULL DEFAULT 0,
  type          TEXT    NOT NULL DEFAULT '',
  slug          TEXT    NOT NULL DEFAULT '',
  name          TEXT    NOT NULL DEFAULT '',
  namespace     TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
  user_id       INTEGER NOT NULL DEFAULT 0,
  description   TEXT    NOT NULL DEFAULT '',
  creator_id    INTEGER NOT NULL DEFAULT 0,
  public        INTEGER NOT NULL DEFAULT 0,
  item_count    INTEGER NOT NULL DEFAULT 0,
  likes_count   INTEGER NOT NULL DEFAULT 0,
  watches_count INTEGER NOT NULL DEFAULT 0,
  created_at    DATETIME NULL,
  updated_at    DATETIME NULL,
  toc           TEXT    NOT NULL DEFAULT '',
  toc_yml       TEXT    NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS book_namespace ON book (namespace);

CREATE TABLE IF NOT EXISTS doc (
  id             INTEGER PRIMARY KEY AUTOINCREMENT,
  doc_id         INTEGER NOT NULL DEFAULT 0,
  slug           TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
  title          TEXT    NOT NULL DEFAULT '',
  book_id        INTEGER NOT NULL DEFAULT 0,
  book_namespace TEXT    NOT NULL DEFAULT '',
  book_slug      TEXT    NOT NULL DEFAULT '',
  book_name      TEXT    NOT NULL DEFAULT '',
  user_id        INTEGER NOT NULL DEFAULT 0,
  user_name      TEXT    NOT NULL DEFAULT '',
  creator_id     INTEGER NOT NULL DEFAULT 0,
  public         INTEGER NOT NULL DEFAULT 0,
  status         INTEGER NOT NULL DEFAULT 0,
  likes_count    INTEGER NOT NULL DEFAULT 0,
  comments_count INTEGER NOT NULL DEFAULT 0,
  created_at     DATETIME NULL,
  updated_at     DATETIME NULL,
  tags           TEXT    NOT NULL DEFAULT '',
  description    TEXT    NOT NULL DEFAULT '',
  body_markdown  TEXT    NOT NULL DEFAULT '',
  body_html      TEXT    NOT NULL DEFAULT '',
  body_lake      TEXT    NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS doc_slug ON doc (slug);
CREATE INDEX IF NOT EXISTS doc_doc_id ON doc (doc_id);
CREATE INDEX IF NOT EXISTS doc_public_doc_id ON doc (public, doc_id);
CREATE INDEX IF NOT EXISTS doc_public_id ON doc (public, id);

CREATE TABLE IF NOT EXISTS api_statistics (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  app        TEXT    NOT NULL DEFAULT '',
  v          TEXT    NOT NULL DEFAULT '',
  module     TEXT    NOT NULL DEFAULT '',
  action     TEXT    NOT NULL DEFAULT '',
  date       TEXT    NOT NULL DEFAULT '',
  hour       INTEGER NOT NULL DEFAULT 0,
  count      INTEGER NOT NULL DEFAULT 0,
  updatetime INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS api_statistics_hour
  ON api_statistics (app, v, module, action, date, hour);
