#pragma once

#include <functional>

// A wait inside a job that answers: `Trabalho` (a transfer, a question to the print service) runs on a thread
// of its own while the application's main thread runs a local event loop until it ends, so the window keeps
// answering commands and firing its timers however long it takes. Off the main thread, or without an
// application, `Trabalho` simply runs on the calling thread.
//
// When the application begins to quit before `Trabalho` ended (or was already quitting), `Abandonar` is called
// on the calling thread, if given, and `Trabalho` is waited for all the same: `Abandonar` must make it end soon,
// and without one it runs to its own bounds. So nothing `Trabalho` touches is freed under it. True when
// `Trabalho` ended before the application began to quit.
//
// An error `Trabalho` raises is raised again on the calling thread once it ended.
//
// `Trabalho` may touch only what it was given and what the caller does not touch until the call returns; the
// event handlers that run meanwhile must leave those alone too.
bool EsperarAtendendo(const std::function<void()> &Trabalho, const std::function<void()> &Abandonar = {});
