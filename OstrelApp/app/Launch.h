#pragma once

namespace ostrel::app {

// The whole program: checks for a display, opens the database, builds the production engine
// (libcurl, the Secret Service, desktop notifications, the service passes) and runs the
// application until it quits. Returns the process's exit status.
int launch(int argc, char* argv[]);

} // namespace ostrel::app
