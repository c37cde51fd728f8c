#pragma once
// The observer link between a control and the properties panel: every control is
// a subject, the properties panel its only observer. Interface thread only.
#include <list>

namespace ZunoCtrl {

// What an observer is told. Value 1 is never sent.
enum ZUNOC_EVENTS {
    EVENT_REFRESH = 0,       // plain notification: the control was just attached, or a refresh
    EVENT_TOUCHED = 2,       // a touch on the control began or ended, or an edit-mode move began
    EVENT_DETACHED = 3,      // the control left the canvas (sent with no subject)
    EVENT_VALUE_CHANGED = 4, // a playing gesture changed the value the MIDI settings show
};

class SubjectSimple;

class ObserverSimple {
public:
    virtual ~ObserverSimple() = default;
    // The subject is the control's SubjectSimple part, or null when the scene
    // talks to the observer directly.
    virtual void Update(SubjectSimple* subject, ZUNOC_EVENTS event) = 0;
};

class SubjectSimple {
public:
    SubjectSimple() = default;
    SubjectSimple(const SubjectSimple&) = delete;
    SubjectSimple& operator=(const SubjectSimple&) = delete;
    // Empties the list without telling anyone.
    virtual ~SubjectSimple();

    virtual std::list<ObserverSimple*>& GetObservers() { return observers; }
    // Appends; attaching twice gives two entries.
    virtual void Attach(ObserverSimple* observer);
    // Removes every entry of that observer.
    virtual void Detach(ObserverSimple* observer);
    // Update(this, EVENT_REFRESH) on each observer in attach order.
    virtual void Notify();
    // Update(this, event) on each observer in attach order.
    virtual void NotifyEvent(ZUNOC_EVENTS event);

protected:
    std::list<ObserverSimple*> observers;
};

} // namespace ZunoCtrl
