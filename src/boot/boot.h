// Preparation of the process before the command line is looked at: the
// database group "default", the application logger, the template engine with
// the template functions, the HTTP server settings, the daily job, and the URL
// map with the API action registry.
//
// Runs once on the main thread. Failures that make serving impossible (no
// `database` section, a missing certificate or directory, a bad route pattern)
// end the process with a fatal log line.
#pragma once

#include "framework/http/server.h"

namespace vantry::boot {

// The text printed when the configuration has no `database` section.
inline constexpr const char* kDatabaseMissing =
    "database init failed: \"database\" node not found, is config file or configuration missing?";

// Sets up the database layer; ends the process with kDatabaseMissing (status 1)
// when the configuration has no `database` section.
void PrepareDatabase();

// Sets up logger, template engine, the server's options and the daily job.
void PrepareComponents(http::Server& server);

// Does all of the above and binds the URL map on `server`.
void Prepare(http::Server& server);

}  // namespace vantry::boot
