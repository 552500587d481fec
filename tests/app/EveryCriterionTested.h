// Request rules that take every criterion as tested, for the tests of value
// forms and routes whose criteria the engine may not test yet.
#pragma once

#include <span>
#include <string>

#include "app/Application.h"
#include "params/Request.h"
#include "platform/BusService.h"

inline Boolean EveryCriterion(AEKeyword) {
    return 1;
}

// The bus's builder with every criterion taken as tested, while it lives;
// the application's builder again afterwards.
class EveryCriterionTested {
  public:
    EveryCriterionTested() { SetFindEventBuilder(Build); }
    ~EveryCriterionTested() { ConnectFindRequests(); }

  private:
    static bool Build(std::span<const NamedParameter> parameters, AppleEvent* event,
                      std::string* problem) {
        return BuildFindEvent(parameters, {MissingLocations::kRefuse, EveryCriterion}, event,
                              problem);
    }
};
