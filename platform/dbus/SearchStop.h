// Stopping a running search from outside it. The search runs on the
// application's one thread and does not let the bus in (see BusService.h), so
// a worker thread with its own event loop watches for the caller's Stop call,
// anyone's Cancel call and the caller leaving the bus, and answers each with
// Command-period, which the search polls. The same thread sends the Progress
// signal (SearchProgress.h).
#pragma once

#include <QString>

namespace swbus {

// The object path of the Stop and Cancel methods and the Progress signal
// (interface org.seekwright.Seekwright1).
inline constexpr const char* kSearchObjectPath = "/org/seekwright/Seekwright1/Search";

// Starts the worker and exports the Stop object; false when it could not be
// exported.
bool StartSearchStopper();
void StopSearchStopper();

// While a call from `caller` (a unique bus name) runs: its Stop, or its
// connection closing, posts Command-period. An empty name: no call runs.
void SetRunningCaller(const QString& caller);

}  // namespace swbus
