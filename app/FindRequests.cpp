// The D-Bus Find method's dictionary to the find event: the request of
// params/, with the engine's criterion table and the rule that a location
// that names nothing is an error (the caller sees no alert of the search).
// The application wires the two together: the bus knows no terminology.
#include <vector>

#include "app/Application.h"
#include "command/ProgressWindow.h"
#include "command/SeekwrightHandler.h"
#include "params/Request.h"
#include "platform/BusService.h"
#include "search/CriterionTests.h"
#include "search/SearchState.h"
#include "text/AlertDisplays.h"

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

// While a bus call is handled: each alert is shown as before (window or
// standard error) and kept for the caller's reply.
class CallAlerts final : public AlertDisplay {
  public:
    void Begin() {
        recorder_.Clear();
        previous_ = SetAlertDisplay(this);
    }
    std::vector<BusAlert> End() {
        SetAlertDisplay(previous_);
        previous_ = nullptr;
        std::vector<BusAlert> out;
        for (const RecordedAlert& alert : recorder_.alerts())
            out.push_back({AlertKindName(alert.type), alert.text, alert.explanation});
        recorder_.Clear();
        return out;
    }
    SInt16 ShowAlert(AlertType type, ConstStr255Param error,
                     ConstStr255Param explanation) override {
        (void)recorder_.ShowAlert(type, error, explanation);
        return previous_ != nullptr ? previous_->ShowAlert(type, error, explanation)
                                    : headless_.ShowAlert(type, error, explanation);
    }

  private:
    RecordingAlertDisplay recorder_;
    HeadlessAlertDisplay headless_;
    AlertDisplay* previous_ = nullptr;
};

CallAlerts callAlerts;
unsigned long findsBefore = 0;

void BeginBusCall() {
    callAlerts.Begin();
    // A call that runs no find must not report the previous find's locations.
    findsBefore = LastFindLocations().serial;
}

BusCallReport EndBusCall() {
    BusCallReport report;
    report.alerts = callAlerts.End();
    const LocationTally tally = LastFindLocations();
    const bool findRan = tally.serial != findsBefore;
    report.noLocationSearched = findRan && tally.given > 0 && tally.failed == tally.given;
    return report;
}

}  // namespace

void ConnectFindRequests() {
    SetFindEventBuilder(BuildBusFindEvent);
    // FindToFd's matches go to the caller's descriptor as the search finds them.
    SetFindMatchRouting([](FindMatchStream stream) {
        SetMatchSink({stream.take, stream.context});
    });
    SetBusCallObserver({BeginBusCall, EndBusCall});
    SetFindReplyFields(ReplyFields());
    SetProgressObserver(PublishSearchProgress);
}
