#include "items/SubjectSimple.h"

#include <vector>

namespace ZunoCtrl {

SubjectSimple::~SubjectSimple() { observers.clear(); }

void SubjectSimple::Attach(ObserverSimple* observer) { observers.push_back(observer); }

void SubjectSimple::Detach(ObserverSimple* observer) { observers.remove(observer); }

void SubjectSimple::Notify() { NotifyEvent(EVENT_REFRESH); }

void SubjectSimple::NotifyEvent(ZUNOC_EVENTS event) {
    // An observer may detach itself (or another) while it is told: walk a copy.
    const std::vector<ObserverSimple*> current(observers.begin(), observers.end());
    for (ObserverSimple* observer : current) observer->Update(this, event);
}

} // namespace ZunoCtrl
