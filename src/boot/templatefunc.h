// The functions the system registers in the template engine at start-up:
// dates, text splitting and counting, Markdown, front-matter values,
// translations. Each takes its arguments as the template passes them and
// throws ValueError when their number or kinds are wrong, which fails the
// render. All are free of shared state except `translate`, which reads the
// translation files; all are safe to call from many renders at once.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/value/value.h"

namespace vantry::boot {

// arrayInt, datetimeFormat, strSplit, strCountWords, readtime, group,
// splitLast, tohtml, head, head2str, html2len, translate, isEmpty and
// themepath (which answers its argument unchanged; page renders bind their own).
std::vector<std::pair<std::string, Function>> TemplateFunctions();

}  // namespace vantry::boot
