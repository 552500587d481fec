// The D-Bus Find method's dictionary to the find event: the request of
// params/, with the engine's criterion table and the rule that a location
// that names nothing is an error (the caller sees no alert of the search).
// The application wires the two together: the bus knows no terminology.
#include <vector>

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

// The reply's outcome fields, from the terminology's reply rows.
const std::vector<FindReplyField>& ReplyFields() {
    static const std::vector<FindReplyField> fields = [] {
        std::vector<FindReplyField> out;
        for (const ReplyTerm& term : FindReplyTerms())
            out.push_back({term.name, term.keyword, term.type, term.itemType});
        return out;
    }();
    return fields;
}

}  // namespace

void ConnectFindRequests() {
    SetFindEventBuilder(BuildBusFindEvent);
    SetFindReplyFields(ReplyFields());
}
