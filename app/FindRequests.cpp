// The D-Bus Find method's dictionary to the find event: the request of
// params/, with the engine's criterion table and the rule that a location
// that names nothing is an error (the caller sees no alert of the search).
// The application wires the two together: the bus knows no terminology.
#include "app/Application.h"
#include "params/Request.h"
#include "platform/BusService.h"
#include "search/CriterionTests.h"

namespace {

bool BuildBusFindEvent(std::span<const NamedParameter> parameters, AppleEvent* event,
                       std::string* problem) {
    const RequestRules rules{MissingLocations::kRefuse, CriterionIsTested};
    return BuildFindEvent(parameters, rules, event, problem);
}

}  // namespace

void ConnectFindRequests() {
    SetFindEventBuilder(BuildBusFindEvent);
}
