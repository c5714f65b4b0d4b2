-- Tables of the content store on MySQL / MariaDB (the system never creates them).
--
--   CREATE DATABASE vantry CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
--   CREATE USER 'vantry'@'localhost' IDENTIFIED BY '<a password of your own>';
--   GRANT SELECT, INSERT, UPDATE, DELETE ON vantry.* TO 'vantry'@'localhost';
--   mariadb -u root vantry < schema/mysql.sql
--
-- utf8mb4 throughout: Yuque documents contain emoji and other 4-byte characters.
-- The unique keys on doc.slug and book.namespace keep two overlapping saves of the
-- same new record from inserting it twice.

CREATE TABLE IF NOT EXISTS `book` (
  `id`            BIGINT(20)   NOT NULL AUTO_INCREMENT,
  `book_id`       BIGINT(20)   NOT NULL DEFAULT 0 COMMENT '语雀知识库id',
  `type`          VARCHAR(64)  NOT NULL DEFAULT '' COMMENT '类型',
  `slug`          VARCHAR(255) NOT NULL DEFAULT '' COMMENT '知识库路径',
  `name`          VARCHAR(255) NOT NULL DEFAULT '' COMMENT '名称',
  `namespace`     VARCHAR(255) NOT NULL DEFAULT '' COMMENT '完整路径',
  `user_id`       BIGINT(20)   NOT NULL DEFAULT 0 COMMENT '所属用户id',
  `toc`           LONGTEXT     NULL COMMENT '目录',
  `toc_yml`       LONGTEXT     NULL COMMENT '目录 YAML',
  `description`   TEXT         NULL COMMENT '简介',
  `creator_id`    BIGINT(20)   NOT NULL DEFAULT 0 COMMENT '创建人id',
  `public`        INT(11)      NOT NULL DEFAULT 0 COMMENT '公开状态 1公开',
  `item_count`    INT(11)      NOT NULL DEFAULT 0 COMMENT '文档数量',
  `likes_count`   INT(11)      NOT NULL DEFAULT 0 COMMENT '喜欢数量',
  `watches_count` INT(11)      NOT NULL DEFAULT 0 COMMENT '关注数量',
  `created_at`    DATETIME     NULL DEFAULT NULL COMMENT '创建时间',
  `updated_at`    DATETIME     NULL DEFAULT NULL COMMENT '更新时间',
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_namespace` (`namespace`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='语雀知识库';

CREATE TABLE IF NOT EXISTS `doc` (
  `id`             BIGINT(20)   NOT NULL AUTO_INCREMENT,
  `doc_id`         BIGINT(20)   NOT NULL DEFAULT 0 COMMENT '语雀文档id',
  `slug`           VARCHAR(255) NOT NULL DEFAULT '' COMMENT '文档路径',
  `title`          VARCHAR(512) NOT NULL DEFAULT '' COMMENT '标题',
  `book_id`        BIGINT(20)   NOT NULL DEFAULT 0 COMMENT '知识库id',
  `book_namespace` VARCHAR(255) NOT NULL DEFAULT '' COMMENT '知识库完整路径',
  `book_slug`      VARCHAR(255) NOT NULL DEFAULT '' COMMENT '知识库路径',
  `book_name`      VARCHAR(255) NOT NULL DEFAULT '' COMMENT '知识库名称（分类）',
  `user_id`        BIGINT(20)   NOT NULL DEFAULT 0 COMMENT '所属用户id',
  `user_name`      VARCHAR(255) NOT NULL DEFAULT '' COMMENT '创建人名称',
  `body_markdown`  LONGTEXT     NULL COMMENT '正文 Markdown',
  `body_html`      LONGTEXT     NULL COMMENT '正文 HTML',
  `body_lake`      LONGTEXT     NULL COMMENT '正文 Lake',
  `creator_id`     BIGINT(20)   NOT NULL DEFAULT 0 COMMENT '创建人id',
  `public`         INT(11)      NOT NULL DEFAULT 0 COMMENT '公开状态 1公开',
  `status`         INT(11)      NOT NULL DEFAULT 0 COMMENT '发布状态',
  `likes_count`    INT(11)      NOT NULL DEFAULT 0 COMMENT '喜欢数量',
  `comments_count` INT(11)      NOT NULL DEFAULT 0 COMMENT '评论数量',
  `created_at`     DATETIME     NULL DEFAULT NULL COMMENT '创建时间',
  `updated_at`     DATETIME     NULL DEFAULT NULL COMMENT '更新时间',
  `tags`           VARCHAR(1024) NOT NULL DEFAULT '' COMMENT '标签',
  `description`    TEXT         NULL COMMENT '摘要',
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_slug` (`slug`),
  KEY `idx_doc_id` (`doc_id`),
  KEY `idx_public_doc_id` (`public`, `doc_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='语雀文档';

CREATE TABLE IF NOT EXISTS `api_statistics` (
  `id`         BIGINT(20)  NOT NULL AUTO_INCREMENT,
  `app`        VARCHAR(20) NOT NULL DEFAULT '' COMMENT '应用名',
  `v`          VARCHAR(20) NOT NULL DEFAULT '' COMMENT '版本',
  `module`     VARCHAR(20) NOT NULL DEFAULT '' COMMENT '模块',
  `action`     VARCHAR(20) NOT NULL DEFAULT '' COMMENT '动作',
  `date`       VARCHAR(20) NOT NULL DEFAULT '' COMMENT '日期，不带时间',
  `hour`       INT(2)      NOT NULL DEFAULT 0 COMMENT '小时，24小时制',
  `count`      INT(11)     NOT NULL DEFAULT 0 COMMENT '计数器',
  `updatetime` BIGINT(11)  NOT NULL DEFAULT 0 COMMENT '最后更新时间',
  PRIMARY KEY (`id`),
  KEY `idx_app_hour` (`app`, `v`, `module`, `action`, `date`, `hour`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci COMMENT='接口调用统计';
